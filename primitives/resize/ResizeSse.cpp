// The SSE build of the resize: its sub-driver table, general driver and
// entry body.
#include "primitives/resize/ResizeBuild.h"

VELKARN_DEFINE_RESIZE_BUILD(sse, SseBuild)
