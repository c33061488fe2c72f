// The objects the host hands to modules behave as modules rely on.
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "kestravel_host/event_list.h"
#include "kestravel_host/host_application.h"
#include "kestravel_host/memory_stream.h"
#include "kestravel_host/module.h"
#include "kestravel_host/module_changes.h"
#include "kestravel_host/parameter_changes.h"
#include "kestravel_host/utf.h"

namespace kestravel::plugins {
namespace {

using namespace Steinberg;

TEST(ParamValueQueue, KeepsPointsInOffsetOrderAndReplacesAnOffsetAlreadyThere)
{
    // In this test the arguments act as a limit of 2 parameter queues with 3 points each.
    ParameterChanges changes(2, 3);
    int32 queueIndex = -1;
    Vst::IParamValueQueue* q = changes.addParameterData(7, queueIndex);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(queueIndex, 0);
    int32 at = -1;
    ASSERT_EQ(q->addPoint(100, 0.5, at), kResultOk);
    // Offset 10 goes before 100, so it is reported at index 0.
    ASSERT_EQ(q->addPoint(10, 0.1, at), kResultOk);
    EXPECT_EQ(at, 0);
    // The point for 100 is now at index 1 and keeps its place; only its value becomes 0.7.
    ASSERT_EQ(q->addPoint(100, 0.7, at), kResultOk); // same offset: new value, no new point
    EXPECT_EQ(at, 1);
    ASSERT_EQ(q->addPoint(50, 0.3, at), kResultOk);
    // After 50 is added the points are 10, 50 and 100, so a fourth is refused.
    EXPECT_EQ(q->addPoint(60, 0.4, at), kResultFalse) << "capacity of 3 points";
    ASSERT_EQ(q->getPointCount(), 3);
    const std::pair<int32, double> want[] = {{10, 0.1}, {50, 0.3}, {100, 0.7}};
    for (int32 i = 0; i < 3; ++i)
    {
        int32 offset = -1;
        double value = -1;
        ASSERT_EQ(q->getPoint(i, offset, value), kResultOk);
        EXPECT_EQ(offset, want[i].first);
        EXPECT_EQ(value, want[i].second);
    }
    int32 offset = 0;
    double value = 0;
    EXPECT_NE(q->getPoint(3, offset, value), kResultOk);
    EXPECT_NE(q->getPoint(-1, offset, value), kResultOk);

    // The same id finds its queue; a new id takes the next; past capacity there is none.
    EXPECT_EQ(changes.addParameterData(7, queueIndex), q);
    EXPECT_NE(changes.addParameterData(8, queueIndex), nullptr);
    EXPECT_EQ(queueIndex, 1);
    // Both queue slots are taken, so a third id gets nothing.
    EXPECT_EQ(changes.addParameterData(9, queueIndex), nullptr);
    EXPECT_EQ(changes.getParameterCount(), 2);
    EXPECT_EQ(changes.getParameterData(2), nullptr);
    EXPECT_EQ(changes.getParameterData(-1), nullptr);

    changes.clear();
    EXPECT_EQ(changes.getParameterCount(), 0);
    // add creates the queue and its point in one call and reports success as a bool.
    ASSERT_TRUE(changes.add(9, 0, 1.0));
    EXPECT_EQ(changes.getParameterData(0)->getParameterId(), 9u);
    EXPECT_EQ(changes.getParameterData(0)->getPointCount(), 1);
}

// The event points at the caller's bytes; whether the list copies them is what the test checks.
Vst::Event sysex(const uint8* bytes, uint32 size, int32 offset)
{
    Vst::Event e{};
    e.type = Vst::Event::kDataEvent;
    e.sampleOffset = offset;
    e.data.type = Vst::DataEvent::kMidiSysEx;
    e.data.size = size;
    e.data.bytes = bytes;
    return e;
}

TEST(EventList, KeepsItsOwnCopyOfEachPayloadAndRefusesWhenFull)
{
    // Room for 2 events and a 10-byte pool for their payloads.
    EventList list(2, 10);
    uint8 message[7] = {0xF0, 0x7D, 'K', 'T', 'S', 1, 0xF7};
    Vst::Event e = sysex(message, 7, 5);
    ASSERT_EQ(list.addEvent(e), kResultOk);
    // If the list only held the pointer, the read below would see 2 instead of 1.
    message[5] = 2; // the sender reuses its buffer
    Vst::Event got{};
    ASSERT_EQ(list.getEvent(0, got), kResultOk);
    EXPECT_EQ(got.sampleOffset, 5);
    ASSERT_EQ(got.data.size, 7u);
    EXPECT_EQ(got.data.bytes[5], 1);

    // The pool has 3 bytes left and the event needs 7, so it is refused even though an event slot
    // is free.
    Vst::Event tooBig = sysex(message, 7, 6); // 7 + 7 bytes exceed the 10-byte pool
    EXPECT_EQ(list.addEvent(tooBig), kOutOfMemory);
    Vst::Event note{};
    note.type = Vst::Event::kNoteOnEvent;
    // A note carries no payload, so it takes the second slot without using the pool; a third event
    // is then refused for count.
    ASSERT_EQ(list.addEvent(note), kResultOk);
    EXPECT_EQ(list.addEvent(note), kOutOfMemory);
    EXPECT_EQ(list.getEventCount(), 2);
    EXPECT_EQ(list.getEvent(2, got), kInvalidArgument);
    EXPECT_EQ(list.getEvent(-1, got), kInvalidArgument);

    list.clear();
    EXPECT_EQ(list.getEventCount(), 0);
    EXPECT_EQ(list.addEvent(e), kResultOk) << "clearing frees the pool as well";
}

TEST(MemoryStream, ReadsWritesSeeksAndCanTakeLessThanOffered)
{
    auto stream = Ref<MemoryStream>::adopt(new MemoryStream());
    char data[] = "abcdef";
    int32 n = -1;
    ASSERT_EQ(stream->write(data, 6, &n), kResultOk);
    EXPECT_EQ(n, 6);
    int64 pos = -1;
    // 6 bytes written; 4 back from the end is position 2.
    ASSERT_EQ(stream->seek(-4, IBStream::kIBSeekEnd, &pos), kResultOk);
    EXPECT_EQ(pos, 2);
    char back[8] = {};
    // back is zero-filled, so the 4 bytes read are followed by a terminator for EXPECT_STREQ.
    ASSERT_EQ(stream->read(back, 8, &n), kResultOk);
    EXPECT_EQ(n, 4) << "a read past the end returns what is there";
    EXPECT_STREQ(back, "cdef");
    EXPECT_EQ(stream->seek(-1, IBStream::kIBSeekSet, &pos), kInvalidArgument);
    EXPECT_EQ(stream->seek(0, 9, &pos), kInvalidArgument);
    EXPECT_EQ(stream->tell(nullptr), kInvalidArgument);
    EXPECT_EQ(stream->write(nullptr, 3, &n), kInvalidArgument);

    auto small = Ref<MemoryStream>::adopt(new MemoryStream());
    // Capacity 4: 3 bytes, then 1, then 0. A short write still returns kResultOk, so the caller
    // must check n.
    small->limitCapacity(4);
    ASSERT_EQ(small->write(data, 3, &n), kResultOk);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(small->write(data, 3, &n), kResultOk);
    EXPECT_EQ(n, 1) << "only one byte of room was left";
    ASSERT_EQ(small->write(data, 3, &n), kResultOk);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(small->bytes().size(), 4u);
}

TEST(HostApplication, CreatesMessagesAndAttributeListsOnly)
{
    auto host = Ref<HostApplication>::adopt(new HostApplication());
    Vst::String128 name{};
    ASSERT_EQ(host->getName(name), kResultOk);
    EXPECT_EQ(utf16ToUtf8(name, 128), HostApplication::kName);

    TUID messageId, listId, componentId;
    // createInstance takes a class id and an interface id, copied here into TUID arrays.
    std::memcpy(messageId, static_cast<const TUID&>(Vst::IMessage::iid), 16);
    std::memcpy(listId, static_cast<const TUID&>(Vst::IAttributeList::iid), 16);
    std::memcpy(componentId, static_cast<const TUID&>(FUnknown::iid), 16);
    void* obj = nullptr;
    ASSERT_EQ(host->createInstance(messageId, messageId, &obj), kResultOk);
    // adopt takes over the reference that createInstance handed out.
    auto message = Ref<Vst::IMessage>::adopt(static_cast<Vst::IMessage*>(obj));
    message->setMessageID("ping");
    EXPECT_STREQ(message->getMessageID(), "ping");
    Vst::IAttributeList* attributes = message->getAttributes();
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->setInt("n", -5), kResultOk);
    int64 i = 0;
    EXPECT_EQ(attributes->getInt("n", i), kResultOk);
    EXPECT_EQ(i, -5);
    double d = 0;
    // The getters are typed: an int attribute is not read as a float.
    EXPECT_EQ(attributes->getFloat("n", d), kResultFalse) << "an int is not read as a float";
    const std::u16string text = u"Gr\u00FC\u00DFe \U0001F3B5";
    ASSERT_EQ(attributes->setString("s", reinterpret_cast<const Vst::TChar*>(text.c_str())), kResultOk);
    Vst::TChar out[6] = {};
    // sizeof out is 12 bytes for 6 units. The result keeps the five units of the greeting plus a
    // zero and drops the space and the note.
    ASSERT_EQ(attributes->getString("s", out, sizeof out), kResultOk);
    EXPECT_EQ(utf16ToUtf8(out, 6), "Gr\xC3\xBC\xC3\x9F" "e") << "cut to the buffer, zero terminated";

    ASSERT_EQ(host->createInstance(listId, listId, &obj), kResultOk);
    // Releasing balances the reference that createInstance gave.
    static_cast<Vst::IAttributeList*>(obj)->release();
    // Any other class is refused, and the out pointer is set to null.
    EXPECT_EQ(host->createInstance(componentId, componentId, &obj), kResultFalse);
    EXPECT_EQ(obj, nullptr);
    // A message class asked for as an attribute list is refused.
    EXPECT_EQ(host->createInstance(messageId, listId, &obj), kResultFalse);
}

TEST(Utf, ConvertsBothWaysAndReplacesWhatIsNotText)
{
    const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"; // a, e-acute, euro, a note (a surrogate pair)
    const std::u16string utf16 = utf8ToUtf16(utf8);
    EXPECT_EQ(utf16, (std::u16string{u'a', 0x00E9, 0x20AC, 0xD83C, 0xDFB5}));
    EXPECT_EQ(utf16ToUtf8(utf16), utf8);
    // Each byte of the overlong form becomes its own U+FFFD.
    EXPECT_EQ(utf8ToUtf16("\xC0\xAF"), (std::u16string{0xFFFD, 0xFFFD})) << "overlong form";
    EXPECT_EQ(utf8ToUtf16("\xED\xA0\x80"), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD})) << "encoded surrogate";
    // The lone high surrogate becomes EF BF BD (U+FFFD), and the x after it is kept.
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx") << "unpaired surrogate";

    Vst::TChar field[5];
    // The terminator needs one of the 5 units. The fourth unit is a high surrogate whose pair
    // would not fit, so the copy stops at 3 and writes the zero at index 3.
    copyUtf16(utf16, field, 5); // four units fit, but the fourth would split the pair
    EXPECT_EQ(field[3], 0);
    EXPECT_EQ(utf16ToUtf8(field, 5), "a\xC3\xA9\xE2\x82\xAC");
}

ParameterNames recorderNames()
{
    ParameterDescription play;
    play.id = 3;
    play.title = "Play / Record";
    ParameterDescription gain;
    gain.id = 0;
    gain.title = "Gain";
    // The ids are given out of order; the titles are looked up by id.
    return ParameterNames({gain, play});
}

// What a module writes into its output queues is printed per point in frame order, at block
// start + offset, titled from its parameter info; a block with nothing reported prints nothing.
TEST(ModuleChanges, OutputPointsArePrintedAtTheirOutputFrame)
{
    ParameterChanges changes(4, 4);
    std::ostringstream none;
    printOutputChanges(changes, 0, recorderNames(), none);
    EXPECT_EQ(none.str(), "");

    ASSERT_TRUE(changes.add(3, 32, 1.0));
    ASSERT_TRUE(changes.add(0, 0, 0.25));
    ASSERT_TRUE(changes.add(3, 300, 0.0));
    ASSERT_TRUE(changes.add(42, 7, 1.0 / 3.0));
    std::ostringstream out;
    // Points from all queues are merged by frame, where frame = 4768 + offset: id 0 at 4768, id 42
    // at 4775, id 3 at 4800 and 5068. Id 42 has no description, and 1/3 prints at the stream's
    // default precision.
    printOutputChanges(changes, 4768, recorderNames(), out);
    EXPECT_EQ(out.str(), "module set \"Gain\" (id 0) to 0.25 at frame 4768\n"
                         "module set a parameter it does not list (id 42) to 0.333333 at frame 4775\n"
                         "module set \"Play / Record\" (id 3) to 1 at frame 4800\n"
                         "module set \"Play / Record\" (id 3) to 0 at frame 5068\n");

    // A cleared set (as each block starts) reports nothing again.
    changes.clear();
    std::ostringstream after;
    printOutputChanges(changes, 5120, recorderNames(), after);
    EXPECT_EQ(after.str(), "");
}

// Edits through the component handler: one line per value and per restart; the gesture around
// an edit is no change. Taking the log leaves it empty, so nothing is printed twice.
TEST(ModuleChanges, HandlerEditsArePrintedOnceEach)
{
    auto handler = Ref<RecordingComponentHandler>::adopt(new RecordingComponentHandler());
    handler->beginEdit(3);
    handler->performEdit(3, 0.0);
    handler->endEdit(3);
    // Named flags are printed by name, and the bit 1 << 20 is printed as 0x100000.
    handler->restartComponent(Vst::kParamValuesChanged | Vst::kLatencyChanged | (1 << 20));
    handler->performEdit(9, 0.5);
    std::ostringstream out;
    // takeCalls empties the log, which is why the second print shows nothing. beginEdit and
    // endEdit print no line.
    printHandlerCalls(handler->takeCalls(), recorderNames(), out);
    EXPECT_EQ(out.str(), "module edited \"Play / Record\" (id 3) to 0 outside processing\n"
                         "module asked the host to restart it: kParamValuesChanged | kLatencyChanged | 0x100000\n"
                         "module edited a parameter it does not list (id 9) to 0.5 outside processing\n");
    EXPECT_TRUE(handler->calls().empty());
    std::ostringstream again;
    printHandlerCalls(handler->takeCalls(), recorderNames(), again);
    EXPECT_EQ(again.str(), "");
    // With no bits set, the text is 0x0 rather than empty.
    EXPECT_EQ(restartFlagsText(0), "0x0");
}

TEST(ClassId, WordsFollowThisPlatformsByteOrder)
{
    // The bytes a FUID of these four words holds on this platform.
#ifdef _WIN32
    const std::array<char, 16> cid{0x43, 0x41, 0x52, 0x4B, 0x55, 0x4B, 0x49, 0x54, 0x4C, 0x49, 0x54, 0x59, 0x00, 0x10, 0x00, 0x02};
#else
    const std::array<char, 16> cid{0x4B, 0x52, 0x41, 0x43, 0x4B, 0x55, 0x54, 0x49, 0x4C, 0x49, 0x54, 0x59, 0x00, 0x10, 0x00, 0x02};
#endif
    // The two branches store the bytes of the first words in different orders, yet the expected
    // text is the same, so classIdText reads each word in this platform's byte order.
    EXPECT_EQ(classIdText(cid), "4B524143 4B555449 4C495459 00100002");
}

} // namespace
} // namespace kestravel::plugins
