// The status line keeps the start and the end of a long file name and never shows a partial
// line. Measured with the recording canvas's simple font: 7.5 pixels a character at size 15,
// lines 18.75 high, so the 901 x 49 box holds two lines of 120 characters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/paint_view.h"
#include "editor/palette.h"
#include "editor/status_line.h"
#include "core/text_utf.h"
#include "fake_editor_host.h"
#include "recording_canvas.h"

namespace kestravel::plugins::testing {
namespace {

constexpr double kBoxWidth = 901;
constexpr double kBoxHeight = 49;

std::u16string repeat(std::u16string_view unit, size_t times)
{
    std::u16string out;
    for (size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

std::u16string joined(const std::vector<std::u16string>& lines)
{
    std::u16string out;
    for (const auto& l : lines)
        out += (out.empty() ? u"" : u" ") + l;
    return out;
}

bool hasLoneSurrogate(std::u16string_view s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        const bool high = s[i] >= 0xD800 && s[i] <= 0xDBFF;
        const bool low = s[i] >= 0xDC00 && s[i] <= 0xDFFF;
        if (high && (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF))
            return true;
        if (low && (i == 0 || s[i - 1] < 0xD800 || s[i - 1] > 0xDBFF))
            return true;
    }
    return false;
}

std::string utf8(std::u16string_view text) { return *utf16ToUtf8(text); }

TEST(StatusLine, LongNamesLoseTheirMiddleAndKeepBothEnds)
{
    const std::u16string noSpaces = u"session-" + repeat(u"abcdefghij", 20) + u"-take12.wav";
    const std::u16string spaces = u"Live at the hall " + repeat(u"second set encore ", 14) + u"-take3.wav";
    const std::u16string nonAscii =
        u"\u00e9t\u00e9-" + repeat(u"\u65e5\u672c\U0001F3B5", 60) + u"-take7.wav"; // an emoji is a surrogate pair
    const std::u16string atLimit = repeat(u"x", 110) + u"-take1.wav";  // 120 characters: 900 of 901 pixels
    const std::u16string overLimit = repeat(u"x", 111) + u"-take1.wav"; // 121 characters
    const std::vector<StatusFact> streamed = {
        {"from disk, 2 parts"}, {"underruns 0", true}, {"locate waits 192", true}};
    const std::vector<StatusFact> troubled = {{"from disk, 3 parts"},
                                              {"underruns 5300", true},
                                              {"concert-part2.wav is missing; played up to it"},
                                              {"Read failed: Input/output error"}};
    const std::vector<StatusFact> nextTake = {{"next take: session-take13.wav"}};
    const struct {
        const char* name;
        StatusState state;
        std::u16string file;
        std::vector<StatusFact> facts;
        std::u16string before, after; // what must read whole around the name
        bool shortened;
        size_t lines;
    } cases[] = {
        {"short", StatusState::Ready, u"loop.wav", {}, u"", u" | Ready", false, 1},
        {"no spaces", StatusState::Playing, noSpaces, {}, u"", u" | Playing", true, 2},
        {"spaces", StatusState::Ready, spaces, {}, u"", u" | Ready", true, 2},
        {"non-ASCII", StatusState::Ready, nonAscii, {}, u"", u" | Ready", true, 2},
        {"exactly at the limit", StatusState::Ready, atLimit, {}, u"", u" | Ready", false, 2},
        {"one past the limit", StatusState::Ready, overLimit, {}, u"", u" | Ready", true, 2},
        {"streamed", StatusState::Ready, noSpaces, streamed, u"",
         u" | Ready | from disk, 2 parts; underruns 0; locate waits 192", true, 2},
        {"streamed, a part missing and a read failed", StatusState::Playing, noSpaces, troubled, u"",
         u" | Playing | from disk, 3 parts; underruns 5300 | concert-part2.wav is missing; played up to it | Read "
         u"failed: Input/output error",
         true, 2},
        {"streamed, short name", StatusState::Ready, u"long.wav", streamed, u"",
         u" | Ready | from disk, 2 parts; underruns 0; locate waits 192", false, 1},
        {"finalized", StatusState::Finalized, noSpaces, {}, u"Finalized ", u"", true, 2},
        {"finalized, next take armed", StatusState::Finalized, spaces, nextTake, u"Finalized ",
         u" | next take: session-take13.wav", true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCanvas canvas;
        const ModuleStatus status{c.state, utf8(c.file), c.facts};
        const std::u16string whole = c.before + c.file + c.after;
        ASSERT_EQ(flatText(status), utf8(whole)); // the table's own check of before and after
        const StatusLayout layout = fitStatusLine(status, canvas, kBoxWidth, kBoxHeight, 15, false);
        EXPECT_EQ(layout.shortened, c.shortened);
        EXPECT_EQ(layout.lines.size(), c.lines);
        for (const auto& line : layout.lines) {
            EXPECT_LE(canvas.textWidth(line, 15, false), kBoxWidth);
            EXPECT_FALSE(hasLoneSurrogate(line));
        }
        const std::u16string text = joined(layout.lines);
        if (!c.shortened) {
            // Lines break at spaces only.
            EXPECT_EQ(text, whole);
            continue;
        }
        // before + the name's start + "…" + the name's end + after, the end the longer half.
        ASSERT_EQ(text.rfind(c.before, 0), 0u);
        const size_t dots = text.find(u'\u2026');
        ASSERT_NE(dots, std::u16string::npos);
        const std::u16string head = text.substr(c.before.size(), dots - c.before.size());
        const std::u16string rest = text.substr(dots + 1);
        ASSERT_GE(rest.size(), c.after.size());
        ASSERT_EQ(rest.substr(rest.size() - c.after.size()), c.after) << "the state and the facts read whole";
        const std::u16string tail = rest.substr(0, rest.size() - c.after.size());
        // A break at a space may have put a line break (a space in the joined text) inside.
        EXPECT_EQ(c.file.rfind(head, 0), 0u) << "start kept";
        EXPECT_EQ(c.file.substr(c.file.size() - tail.size()), tail) << "end kept";
        EXPECT_GE(tail.size() + 1, head.size());
        EXPECT_GT(head.size() + tail.size(), 60u) << "no more was cut than needed";
    }
}

// Without a file name nothing is shortened: the facts read whole, and a line that does not fit
// is left out rather than cut.
TEST(StatusLine, FactsAreNeverShortened)
{
    const std::string longFact = "next take: " + std::string(70, 'n') + " " + std::string(70, 'm') + ".wav";
    const struct {
        const char* name;
        ModuleStatus status;
        size_t lines;
    } cases[] = {
        {"recording", {StatusState::Recording, "", {{"Recording 48000 frames"}, {"dropped 0", true}}}, 1},
        {"recording, next take armed",
         {StatusState::Recording, "", {{"Recording 48000 frames"}, {"dropped 0", true}, {longFact}}}, 2},
        {"three lines' worth", {StatusState::Armed, "", {{longFact}, {longFact}}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCanvas canvas;
        const StatusLayout layout = fitStatusLine(c.status, canvas, kBoxWidth, kBoxHeight, 15, false);
        EXPECT_FALSE(layout.shortened);
        ASSERT_EQ(layout.lines.size(), c.lines);
        const std::u16string text = joined(layout.lines);
        EXPECT_EQ(text.find(u'\u2026'), std::u16string::npos);
        const std::u16string whole = utf8ToUtf16Lossy(flatText(c.status));
        EXPECT_EQ(whole.rfind(text, 0), 0u) << "the lines shown are the status's first, whole";
    }
}

TEST(StatusLine, ThePainterDrawsWholeLinesOnly)
{
    FakeEditorHost host(PLAYER);
    host.status = {StatusState::Ready, "short.wav", {}};
    RecordingCanvas plain;
    EditorState state;
    paintView(state, host, plain);
    // As always: one wrapped label in the whole box.
    EXPECT_EQ(plain.labels[6], (Label{{28, 169, 929, 218}, u"short.wav | Ready", palette::kAccent, 15, false,
                                      TextFormat::Wrap}));

    host.status = {StatusState::Playing, "Live " + std::string(300, 'y') + "-take9.wav", {}};
    RecordingCanvas fitted;
    paintView(state, host, fitted);
    // Two lines, each in a box of one line's height, both inside the status box.
    EXPECT_EQ(fitted.labels[6].box, (Rect{28, 169, 929, 188}));
    EXPECT_EQ(fitted.labels[7].box, (Rect{28, 188, 929, 207}));
    const std::u16string& first = fitted.labels[6].text;
    EXPECT_EQ(first.substr(0, 6), u"Live y");
    EXPECT_NE(first.find(u'\u2026'), std::u16string::npos);
    EXPECT_EQ(first.substr(first.size() - 10), u"-take9.wav");
    EXPECT_EQ(fitted.labels[7].text, u"| Playing");
    EXPECT_EQ(fitted.labels.size(), plain.labels.size() + 1); // no third, partial line

    // A streamed file: its facts follow the shortened name whole.
    host.status = {StatusState::Ready,
                   std::string(200, 's') + "-take4.wav",
                   {{"from disk, 2 parts"}, {"underruns 0", true}, {"next take: other.wav"}}};
    RecordingCanvas streamed;
    paintView(state, host, streamed);
    EXPECT_EQ(streamed.labels.size(), plain.labels.size() + 1);
    const std::u16string both = streamed.labels[6].text + u" " + streamed.labels[7].text;
    EXPECT_EQ(both.substr(0, 3), u"sss");
    EXPECT_NE(both.find(u"s\u2026s"), std::u16string::npos);
    const std::u16string facts = u"-take4.wav | Ready | from disk, 2 parts; underruns 0 | next take: other.wav";
    EXPECT_EQ(both.substr(both.size() - facts.size()), facts);
}

} // namespace
} // namespace kestravel::plugins::testing
