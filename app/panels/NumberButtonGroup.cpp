/*
 * Builds a line of latching buttons, one per value, and registers each with a GUIButtonManager
 * that keeps the selection. values_ and buttons_ stay parallel, so an index from the manager maps
 * straight back to its value and button.
 */
#include "app/panels/NumberButtonGroup.h"

#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIPanel.h"

#include <cstdio>
#include <utility>

const std::vector<float>& NumberButtonGroup::beatCounts() {
    static const std::vector<float> counts{1, 2, 3, 4, 8, 16, 32, 64, 128};
    return counts;
}

void NumberButtonGroup::setButtonState(GUIButton* button, bool down) {
    if (down) {
        button->setDown();
    } else {
        button->setUp();
    }
}

NumberButtonGroup::NumberButtonGroup(GUIPanel& panel, std::vector<float> values, int x, int y, int stepX, int stepY,
                                     int initial, ButtonGroupClient* client)
    : values_(std::move(values)), manager_(client) {
    for (std::size_t k = 0; k < values_.size(); ++k) {
        char key[48];
        // For example, the value 16 gives the key "button/numbers/16", and 0.5 gives
        // "button/numbers/0.5".
        std::snprintf(key, sizeof key, "button/numbers/%g", static_cast<double>(values_[k]));
        const int i = static_cast<int>(k);
        // Only the button at index initial starts down; an initial outside 0..count-1 leaves every
        // button up.
        auto* button = new GUIButton(x + i * stepX, y + i * stepY, key, &manager_, GUIButton::latching, i == initial);
        panel.add(button);
        manager_.add(button);
        buttons_.push_back(button);
    }
}

bool NumberButtonGroup::selectValue(float value) {
    for (std::size_t k = 0; k < values_.size(); ++k) {
        // Exact float comparison; with duplicate values the first matching button is selected.
        if (values_[k] == value) {
            manager_.select(static_cast<int>(k));
            return true;
        }
    }
    return false;
}
