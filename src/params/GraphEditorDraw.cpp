/*
 * Graph parameter's Cairo draw, which draws nothing and always succeeds.
 */
#include "GraphEditor.hpp"

PF_Err JuceGraphParameter::DrawCairo() { return PF_Err_NONE; }
