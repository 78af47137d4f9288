// One control of a function panel as the panel places it and the skin
// generator (app/skin/) draws it. A panel's layout header holds its rows;
// the panel takes its components' places from them and the generator the
// same rows for the keys' images and the wells and tracks it paints under
// them, so the two cannot drift apart.
#ifndef VELKARN_APP_PANELCONTROL_H
#define VELKARN_APP_PANELCONTROL_H

#include <cstddef>
#include <string_view>

struct PanelControl {
    const char* page;  // the last word of the panel or page key it lies on
    const char* word;  // the last word of its own key, or its name in the layout
    // Window coordinates of its top-left, and its size: a button's image, a
    // slider's track, the area of a text or number display.
    int x;
    int y;
    int width;
    int height;
    const char* label = "";  // what the skin writes on a button
};

// The control of the word (on the page, when one is given) in a layout
// table; a word the table lacks does not compile.
template <std::size_t n>
consteval const PanelControl& findControl(const PanelControl (&table)[n], std::string_view word,
                                          std::string_view page = {}) {
    for (const PanelControl& control : table) {
        if (word == control.word && (page.empty() || page == control.page)) return control;
    }
    throw "the layout has no such control";
}

#endif
