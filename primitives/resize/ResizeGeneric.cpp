// The generic build of the resize: its sub-driver table, general driver and
// entry body.
#include "primitives/resize/ResizeBuild.h"

VELKARN_DEFINE_RESIZE_BUILD(generic, GenericBuild)
