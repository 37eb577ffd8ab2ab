#pragma once

#include <QCursor>
#include <optional>

namespace platform {

// The program's own cursors, by their resource ids.
enum { crosshairCursorId = 1005, colorPickCursorId = 1017, eraserCursorId = 1018 };

// The cursor of that id, drawn at first use and kept; none for an unknown id.
std::optional<QCursor> resourceCursor(int id);

} // namespace platform
