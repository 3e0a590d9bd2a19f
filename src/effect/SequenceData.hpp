// The sequence data of one effect instance: the custom editors' mouse state
// (`EditorMouseState`), kept between UI events. The render commands never read it.
#pragma once

#include "EditorMouse.hpp"
