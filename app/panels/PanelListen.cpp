/*
 * Builds the listen panel and turns its slider moves into the second output's deck gains. The
 * panel is the client of all three controls. sliderChanged stores each slider's value in its
 * atomic, and listenGains reads those atomics from any thread. The stop button asks the
 * application to stop the second renderers. The sliders start at 0.5 and 0.9, the same values the
 * atomics start with.
 */
#include "app/panels/PanelListen.h"

#include "app/ApplicationInterface.h"
#include "app/panels/ToolPanelsLayout.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIPanelGroup.h"
#include "framework/gui/GUISliderHorizontal.h"
#include "framework/gui/GUISliderVertical.h"

namespace layout = tool_layout;

PanelListen::PanelListen(GUIPanelGroup* group, ApplicationInterface* application)
    : GUIPanel(layout::panel.x, layout::panel.y, "velkarn/panelGroup/listen", true),
      application_(application),
      stop_(new GUIButton(layout::listenStop.x, layout::listenStop.y, "velkarn/button/listen/stop", this,
                          GUIButton::momentary, false)),
      horizontal_(new GUISliderHorizontal(layout::balance.x, layout::balance.y, layout::balance.width,
                                          layout::balance.height, "slider/round20", 0.5f, 0.0f, 1.0f, true, this)),
      vertical_(new GUISliderVertical(layout::volume.x, layout::volume.y, layout::volume.width, layout::volume.height,
                                      "slider/round20", 0.9f, 0.0f, 1.0f, true, this)) {
    add(stop_);
    add(horizontal_);
    add(vertical_);
    group->add(this);
}

// Worked example: balance 0.25 and volume 0.8 give first 0.8 x 0.75 = 0.6 and second 0.8 x 0.25 =
// 0.2. At balance 0.5 each deck gets half the volume.
void PanelListen::listenGains(float& first, float& second) const {
    const float h = horizontalValue_.load(std::memory_order_relaxed);
    const float v = verticalValue_.load(std::memory_order_relaxed);
    first = v * (1.0f - h);
    second = v * h;
}

// refresh then has each slider notify its listener, which is this panel, so sliderChanged stores
// the values that listenGains reads.
void PanelListen::setSliders(float horizontal, float vertical) {
    horizontal_->setValue(horizontal);
    vertical_->setValue(vertical);
    refresh();
}

void PanelListen::refresh() {
    horizontal_->notifyListener();
    vertical_->notifyListener();
}

void PanelListen::buttonPressed(GUIButton* button) {
    if (button == stop_) application_->stopSecondRenderers();
}

// Sliders are matched by pointer; any other slider leaves both gains unchanged.
void PanelListen::sliderChanged(GUISlider* slider, float value) {
    if (slider == horizontal_) horizontalValue_.store(value, std::memory_order_relaxed);
    if (slider == vertical_) verticalValue_.store(value, std::memory_order_relaxed);
}
