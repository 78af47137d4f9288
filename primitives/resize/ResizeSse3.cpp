// The SSE3-class build of the resize: its sub-driver table, general driver and
// entry body.
#include "primitives/resize/ResizeBuild.h"

VELKARN_DEFINE_RESIZE_BUILD(sse3, Sse3Build)
