/*
 * Checks who holds the memory behind a buffer and when it is given back, then how vertex and index
 * buffers store what they are handed. Releases counts the callbacks: a descriptor carries a
 * pointer to a counter, passes it on when moved, and the count shows when the last holder let go.
 * The descriptor tests need no engine, while the CoreBuffers tests create one each and read the
 * stored state back through the headless inspection functions. Buffers that a test leaves behind
 * go away with the engine.
 */
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/RenderableManager.h>
#include <filament/VertexBuffer.h>

#include <backend/BufferDescriptor.h>

#include <headless/Inspect.h>

#include <utils/EntityManager.h>
#include <utils/Panic.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using filament::Engine;
using filament::IndexBuffer;
using filament::RenderableManager;
using filament::VertexAttribute;
using filament::VertexBuffer;
using filament::backend::BufferDescriptor;

namespace {

// Counts release callbacks. The descriptor holds only a raw pointer to this object, so it must be
// declared before, and outlive, whatever may still call back.
struct Releases {
    int count = 0;
    static void callback(void*, size_t, void* user) { static_cast<Releases*>(user)->count++; }
};

} // namespace

TEST(CoreBufferDescriptor, CallsItsCallbackOnceOnDestruction) {
    Releases releases;
    int data = 0;
    {
        BufferDescriptor a(&data, sizeof(data), &Releases::callback, &releases);
        BufferDescriptor b(std::move(a));
        // Moving must empty the source, callback included. If a kept its callback, both
        // destructors would call it and the count after the block would be 2.
        EXPECT_EQ(a.buffer, nullptr);
        EXPECT_FALSE(a.hasCallback());
        EXPECT_TRUE(b.hasCallback());
        EXPECT_EQ(releases.count, 0);
    }
    EXPECT_EQ(releases.count, 1);
}

TEST(CoreBufferDescriptor, MoveAssignmentReleasesWhatWasHeld) {
    Releases first, second;
    int data = 0;
    BufferDescriptor a(&data, 4, &Releases::callback, &first);
    // The assignment overwrites a descriptor that still holds a callback, so the first one must
    // run now or it would be lost. The second stays pending until a goes out of scope, hence its
    // count of 0.
    a = BufferDescriptor(&data, 4, &Releases::callback, &second);
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(second.count, 0);
}

TEST(CoreBufferDescriptor, MakeWithAFunctor) {
    int calls = 0;
    size_t seen = 0;
    {
        // The functor receives the size given to make(), 7 here, whatever the real size of the
        // object pointed to. The inner block ends the descriptor's life before the counts are
        // read.
        auto d = BufferDescriptor::make(&calls, 7, [&calls, &seen](void const*, size_t size) {
            calls++;
            seen = size;
        });
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, 7u);
}

namespace {

// Gives each test its own engine, so buffers and components do not carry over from one test to the
// next.
class CoreBuffers : public ::testing::Test {
protected:
    void SetUp() override {
        engine = Engine::create();
        ASSERT_NE(engine, nullptr);
    }
    // Also runs after a test that destroyed the engine itself: destroy() has then set the pointer
    // to null, and a null engine is accepted.
    void TearDown() override { Engine::destroy(&engine); }
    Engine* engine = nullptr;
};

} // namespace

TEST_F(CoreBuffers, VertexBufferKeepsBytesUntilDestroyed) {
    // UV0 starts at byte 0 of buffer 1 with a stride of 4, which is the size of one USHORT2.
    VertexBuffer* vb = VertexBuffer::Builder()
                               .vertexCount(3)
                               .bufferCount(2)
                               .attribute(VertexAttribute::POSITION, 0, VertexBuffer::AttributeType::FLOAT3)
                               .attribute(VertexAttribute::UV0, 1, VertexBuffer::AttributeType::USHORT2, 0, 4)
                               .normalized(VertexAttribute::UV0)
                               .build(*engine);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->getVertexCount(), 3u);

    Releases releases;
    std::vector<uint8_t> bytes{ 1, 2, 3, 4, 5, 6 };
    vb->setBufferAt(*engine, 1, BufferDescriptor(bytes.data(), bytes.size(), &Releases::callback, &releases));
    uint8_t const patch[2] = { 9, 9 };
    // The last argument is a byte offset: the two 9s replace bytes 4 and 5 of the six uploaded
    // before, which gives 1, 2, 3, 4, 9, 9.
    vb->setBufferAt(*engine, 1, BufferDescriptor(patch, 2, &Releases::callback, &releases), 4);
    // Neither upload has been released yet, so bytes and patch must stay valid until the vertex
    // buffer is destroyed.
    EXPECT_EQ(releases.count, 0);
    EXPECT_EQ(headless::getBytes(*vb, 1), (std::vector<uint8_t>{ 1, 2, 3, 4, 9, 9 }));
    // Buffer 0 was declared but never filled, and reads back as empty rather than as zeroed
    // vertices.
    EXPECT_TRUE(headless::getBytes(*vb, 0).empty());

    auto const uv = headless::getAttribute(*vb, VertexAttribute::UV0);
    EXPECT_TRUE(uv.enabled);
    EXPECT_EQ(uv.buffer, 1);
    EXPECT_EQ(uv.stride, 4);
    EXPECT_TRUE(uv.normalized);
    EXPECT_FALSE(headless::getAttribute(*vb, VertexAttribute::COLOR).enabled);

    EXPECT_TRUE(engine->destroy(vb));
    EXPECT_EQ(releases.count, 2);
    // The pointer is stale by now. The engine is expected to notice that it no longer knows the
    // buffer and return false, without a second round of callbacks.
    EXPECT_FALSE(engine->destroy(vb));
}

TEST_F(CoreBuffers, BufferIndexPastTheCountIsAPreconditionFailure) {
    VertexBuffer* vb = VertexBuffer::Builder().vertexCount(1).bufferCount(1)
                               .attribute(VertexAttribute::POSITION, 0, VertexBuffer::AttributeType::FLOAT3)
                               .build(*engine);
    ASSERT_NE(vb, nullptr);
    Releases releases;
    float data[3] = {};
    testing::internal::CaptureStderr();
    // With one buffer only index 0 is valid. The descriptor is a temporary handed over in the
    // call, so its callback has to run while the exception unwinds.
    EXPECT_THROW(vb->setBufferAt(*engine, 1, BufferDescriptor(data, sizeof(data), &Releases::callback, &releases)),
            utils::PreconditionPanic);
    testing::internal::GetCapturedStderr();
    // The refused bytes were given back.
    EXPECT_EQ(releases.count, 1);
}

TEST_F(CoreBuffers, AttributeInAMissingBufferFailsTheBuild) {
    testing::internal::CaptureStderr();
    // Buffer 3 does not exist when the count is 1. Unlike the bad index in setBufferAt(), this is
    // reported by a null result and not by an exception.
    VertexBuffer* vb = VertexBuffer::Builder().vertexCount(1).bufferCount(1)
                               .attribute(VertexAttribute::UV0, 3, VertexBuffer::AttributeType::FLOAT2)
                               .build(*engine);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(vb, nullptr);
}

TEST_F(CoreBuffers, IndexBufferKeepsItsIndices) {
    IndexBuffer* ib = IndexBuffer::Builder().indexCount(3).bufferType(IndexBuffer::IndexType::USHORT).build(*engine);
    ASSERT_NE(ib, nullptr);
    EXPECT_EQ(ib->getIndexCount(), 3u);
    EXPECT_EQ(headless::getIndexType(*ib), IndexBuffer::IndexType::USHORT);
    uint16_t const indices[3] = { 0, 1, 2 };
    ib->setBuffer(*engine, BufferDescriptor(indices, sizeof(indices)));
    auto const bytes = headless::getBytes(*ib);
    ASSERT_EQ(bytes.size(), sizeof(indices));
    // The indices are two bytes each, so byte 2 is the low byte of the second index, 1, on a
    // little-endian machine.
    EXPECT_EQ(bytes[2], 1);
    EXPECT_TRUE(engine->destroy(ib));
}

TEST_F(CoreBuffers, EngineDestructionReleasesLeakedBuffers) {
    Releases releases;
    VertexBuffer* vb = VertexBuffer::Builder().vertexCount(1).bufferCount(1)
                               .attribute(VertexAttribute::POSITION, 0, VertexBuffer::AttributeType::FLOAT3)
                               .build(*engine);
    IndexBuffer* ib = IndexBuffer::Builder().indexCount(1).build(*engine);
    float data[3] = {};
    vb->setBufferAt(*engine, 0, BufferDescriptor(data, sizeof(data), &Releases::callback, &releases));
    ib->setBuffer(*engine, BufferDescriptor(data, 4, &Releases::callback, &releases));
    testing::internal::CaptureStderr();
    // Neither buffer was destroyed by the test, so both callbacks can only come from the engine's
    // own teardown. Whatever it prints meanwhile is captured to keep the test log quiet.
    Engine::destroy(&engine);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(releases.count, 2);
}

TEST_F(CoreBuffers, GeometryOfAPrimitiveIsRecorded) {
    VertexBuffer* vb = VertexBuffer::Builder().vertexCount(4).bufferCount(1)
                               .attribute(VertexAttribute::POSITION, 0, VertexBuffer::AttributeType::FLOAT3)
                               .build(*engine);
    IndexBuffer* ib = IndexBuffer::Builder().indexCount(6).build(*engine);
    utils::Entity const e = utils::EntityManager::get().create();
    RenderableManager::Builder(2)
            .geometry(0, RenderableManager::PrimitiveType::TRIANGLES, vb, ib)
            .geometry(1, RenderableManager::PrimitiveType::LINES, vb, ib, 2, 4)
            .build(*engine, e);
    auto& rm = engine->getRenderableManager();
    auto const p0 = headless::getPrimitive(rm, rm.getInstance(e), 0);
    EXPECT_EQ(p0.vertices, vb);
    EXPECT_EQ(p0.indices, ib);
    // Without an explicit range the primitive covers the whole index buffer, 6 indices, and the
    // highest vertex index follows from the vertex count: 4 - 1 = 3.
    EXPECT_EQ(p0.count, 6u);
    EXPECT_EQ(p0.maxIndex, 3u);
    auto const p1 = headless::getPrimitive(rm, rm.getInstance(e), 1);
    EXPECT_EQ(p1.type, RenderableManager::PrimitiveType::LINES);
    // Offset 2 plus count 4 ends exactly at the sixth index, the largest range that fits from
    // there.
    EXPECT_EQ(p1.offset, 2u);
    EXPECT_EQ(p1.count, 4u);
    // Only primitives 0 and 1 exist; asking for one past the end gives an empty record instead of
    // a failure.
    EXPECT_EQ(headless::getPrimitive(rm, rm.getInstance(e), 2).vertices, nullptr);
    utils::EntityManager::get().destroy(e);
}
