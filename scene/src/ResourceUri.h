#pragma once

namespace velkari {

// Whether a resource URI of a glTF file names a file inside the resource folder, so that joining
// it to that folder cannot reach anything else. Refused: an absolute path (a leading '/' or '\',
// which takes in "//host", or a drive such as "C:"), a scheme other than "data:" ("file:",
// "http:", ...), and '..' segments that climb above the folder. Hosts may decode percent escapes,
// so the path is judged as decoded too: "%2e%2e/" climbs like "../".
bool staysInResourceFolder(const char* uri);

} // namespace velkari
