/*
 * Checks how the wrapper chooses between its plain callbacks and its owner-taking ones. Fake
 * callbacks write their names and arguments into one global record, and the tests set some of the
 * wrapper's public fields, load a buffer, free it and compare the record with what they expect.
 * The record outlives a test, so a test that reads it clears it first.
 */
#include "ResourceLoaderWrapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Which callback ran, with what; reset per case.
struct Calls {
    // A load adds its name, a space and the uri; a free adds its bare name.
    std::vector<std::string> events;
    // Only the owner-taking callbacks add here, so it stays empty when both choices are plain.
    std::vector<void*> owners;
    std::vector<ResourceBuffer> freed;
};
Calls gCalls;

const char gBytes[] = "bytes";

ResourceBuffer plainLoad(const char* uri) {
    gCalls.events.push_back(std::string("plainLoad ") + uri);
    return {gBytes, 5, 41};
}
void plainFree(ResourceBuffer buffer) {
    gCalls.events.push_back("plainFree");
    gCalls.freed.push_back(buffer);
}
// Data pointer, size and id all differ from those of plainLoad (4 bytes and id 42 against 5 and
// 41), so a mixed-up buffer shows in the comparisons.
ResourceBuffer ownerLoad(const char* uri, void* owner) {
    gCalls.events.push_back(std::string("ownerLoad ") + uri);
    gCalls.owners.push_back(owner);
    return {gBytes + 1, 4, 42};
}
void ownerFree(ResourceBuffer buffer, void* owner) {
    gCalls.events.push_back("ownerFree");
    gCalls.owners.push_back(owner);
    gCalls.freed.push_back(buffer);
}

TEST(ResourceLoaderWrapper, TwoCallbackConstructorClearsTheOwnerFields) {
    const ResourceLoaderWrapper wrapper(&plainLoad, &plainFree);
    EXPECT_EQ(wrapper.loadFn, &plainLoad);
    EXPECT_EQ(wrapper.freeFn, &plainFree);
    EXPECT_EQ(wrapper.loadFromOwnerFn, nullptr);
    EXPECT_EQ(wrapper.freeFromOwnerFn, nullptr);
    EXPECT_EQ(wrapper.owner, nullptr);
}

struct DispatchCase {
    const char* name;
    bool ownerLoadSet;
    bool ownerFreeSet;
    // A null owner does not turn the owner callback off: with ownerLoadSet the case still expects
    // ownerLoad.
    bool ownerNull;
    const char* expectedLoad;
    const char* expectedFree;
};

class ResourceLoaderWrapperDispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(ResourceLoaderWrapperDispatch, EachChoiceFollowsItsOwnCallback) {
    const DispatchCase& c = GetParam();
    gCalls = {};
    int ownerObject = 0;
    ResourceLoaderWrapper wrapper(&plainLoad, &plainFree);
    wrapper.owner = c.ownerNull ? nullptr : &ownerObject;
    if (c.ownerLoadSet) wrapper.loadFromOwnerFn = &ownerLoad;
    if (c.ownerFreeSet) wrapper.freeFromOwnerFn = &ownerFree;

    const ResourceBuffer buffer = wrapper.load("models/a.bin");
    wrapper.free(buffer);

    // Fatal on mismatch, because the next lines index both entries.
    ASSERT_EQ(gCalls.events.size(), 2u);
    EXPECT_EQ(gCalls.events[0], std::string(c.expectedLoad) + " models/a.bin");
    EXPECT_EQ(gCalls.events[1], c.expectedFree);
    // Checks nothing in the plain cases; in OwnerLoadWithNullOwner it requires the null owner to
    // be passed on.
    for (void* owner : gCalls.owners) {
        EXPECT_EQ(owner, wrapper.owner);
    }
    // The buffer goes back exactly as the load gave it, id included.
    ASSERT_EQ(gCalls.freed.size(), 1u);
    EXPECT_EQ(gCalls.freed[0].data, buffer.data);
    EXPECT_EQ(gCalls.freed[0].size, buffer.size);
    EXPECT_EQ(gCalls.freed[0].id, buffer.id);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResourceLoaderWrapperDispatch,
        ::testing::Values(
                DispatchCase{"Plain", false, false, true, "plainLoad", "plainFree"},
                DispatchCase{"PlainWithOwnerSet", false, false, false, "plainLoad", "plainFree"},
                DispatchCase{"BothOwner", true, true, false, "ownerLoad", "ownerFree"},
                DispatchCase{"OwnerLoadWithNullOwner", true, false, true, "ownerLoad", "plainFree"},
                DispatchCase{"OwnerLoadOnly", true, false, false, "ownerLoad", "plainFree"},
                DispatchCase{"OwnerFreeOnly", false, true, false, "plainLoad", "ownerFree"}),
        [](const ::testing::TestParamInfo<DispatchCase>& info) { return info.param.name; });

TEST(ResourceLoaderWrapper, FieldsAreReadAfreshOnEveryCall) {
    gCalls = {};
    ResourceLoaderWrapper wrapper(&plainLoad, &plainFree);
    wrapper.free(wrapper.load("x"));
    // Only the load field changes, so the second round pairs ownerLoad with plainFree.
    wrapper.loadFromOwnerFn = &ownerLoad;
    wrapper.free(wrapper.load("y"));
    EXPECT_EQ(gCalls.events, (std::vector<std::string>{"plainLoad x", "plainFree", "ownerLoad y",
                                     "plainFree"}));
}

} // namespace
