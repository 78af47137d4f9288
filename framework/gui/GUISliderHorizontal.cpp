/*
 * Builds a slider whose knob moves along x, then checks its skin so that a misfit is reported
 * against this file.
 */
#include "framework/gui/GUISliderHorizontal.h"

GUISliderHorizontal::GUISliderHorizontal(int x, int y, int width, int height, const std::string& imageKey, float value,
                                         float minimum, float maximum, bool linear, SliderClient* client)
    : GUISlider(x, y, width, height, imageKey, value, minimum, maximum, linear, client, false) {
    checkSkin(__FILE__, __LINE__);
}
