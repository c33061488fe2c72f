#pragma once
// The PLAYER's and RECORDER's status line: at most as many whole lines as its box holds, a
// long file name shortened in the middle so its start and its end (".wav", "-take12") stay,
// the state and the facts around it always whole.

#include <string>
#include <vector>

#include "editor/canvas.h"
#include "core/module_status.h"

namespace kestravel::plugins {

struct StatusLayout {
    std::vector<std::u16string> lines; // each at most the box's width; never more than fit
    bool shortened = false;            // the file name lost its middle to "…"
};

// [UI thread] Breaks status's line at spaces, measured with canvas in the font given. When the
// lines are too many or a word is wider than the box, the file name is shortened in the middle
// until they fit; the rest is never shortened, and lines that still do not fit are left out.
StatusLayout fitStatusLine(const ModuleStatus& status, Canvas& canvas, double width, double height, int32_t size,
                           bool bold);

// [UI thread] Draws status in box as fitStatusLine lays it out. A status that fits on one line
// is drawn exactly as a wrapped label always was.
void drawStatusLine(Canvas& canvas, const Rect& box, const ModuleStatus& status, Colour colour, int32_t size);

} // namespace kestravel::plugins
