// Runs the Khronos glTF validator on each model named on the command line.
// Prints every issue of severity error or warning; exits 1 when any model has an error,
// 77 (skipped) when the validator is not installed (run scripts/setup).
'use strict';

const fs = require('fs');
const path = require('path');

let validator;
try {
  validator = require('gltf-validator');
} catch (e) {
  console.log('gltf-validator is not installed in ' + __dirname + ' (run scripts/setup)');
  process.exit(77);
}

const SEVERITY = ['error', 'warning', 'info', 'hint'];

async function validate(file) {
  const dir = path.dirname(file);
  const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    maxIssues: 0,
    externalResourceFunction: (uri) => new Promise((resolve, reject) => {
      fs.readFile(path.resolve(dir, decodeURIComponent(uri)), (err, data) => {
        if (err) reject(String(err)); else resolve(new Uint8Array(data));
      });
    }),
  });
  const issues = report.issues;
  for (const m of issues.messages) {
    if (m.severity <= 1) {
      const where = m.pointer !== undefined ? m.pointer : (m.offset !== undefined ? 'byte ' + m.offset : '');
      console.log(`  ${SEVERITY[m.severity]} ${m.code} ${where}: ${m.message}`);
    }
  }
  console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
              `${issues.numInfos} infos, ${issues.numHints} hints`);
  return issues.numErrors;
}

async function main() {
  const files = process.argv.slice(2);
  if (files.length === 0) {
    console.log('usage: node validate_models.cjs MODEL...');
    return 2;
  }
  let failed = 0;
  for (const file of files) {
    try {
      if (await validate(file) > 0) failed++;
    } catch (e) {
      console.log(`${file}: validator refused the file: ${e}`);
      failed++;
    }
  }
  return failed > 0 ? 1 : 0;
}

main().then((code) => process.exit(code));
