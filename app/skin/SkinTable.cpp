/*
 * Builds the program's one skin table and answers lookups in it. makeTable pushes rows in a fixed
 * order: the main background, its overlays, the tool and function panels, and the main window's
 * controls. It then hands the table to the per-panel functions, which find panel rows already
 * pushed by key to attach decorators and append their own rows. The scope, browser and beat mapper
 * rows are moved in from their own builders. skinTable builds the table once; find, findGroup and
 * panels search it linearly, and the pointers they return stay valid for the program's life.
 */
#include "app/skin/SkinTable.h"

#include "app/MainWindowLayout.h"
#include "app/panels/PanelDecksLayout.h"
#include "app/panels/PanelEffectsLayout.h"
#include "app/panels/ToolPanelsLayout.h"

#include "app/skin/SkinBeatMapper.h"
#include "app/skin/SkinBrowser.h"
#include "app/skin/SkinMainWindow.h"
#include "app/skin/SkinNetworkPanel.h"
#include "app/skin/SkinPanelArt.h"
#include "app/skin/SkinPlayerPanel.h"
#include "app/skin/SkinRecorderPanel.h"
#include "app/skin/SkinScope.h"
#include "app/skin/SkinSettingsPanel.h"

// Sets only the fields given. Group, symbol, clear areas, decorator and track size keep their
// defaults for the caller to fill.
SkinRow skinRow(SkinKind kind, const std::string& key, int width, int height, int x, int y,
                const std::string& parent, const std::string& label) {
    SkinRow row;
    row.kind = kind;
    row.key = key;
    row.width = width;
    row.height = height;
    row.x = x;
    row.y = y;
    row.parent = parent;
    row.label = label;
    return row;
}

SkinRow skinButtonRow(const std::string& keyPrefix, const PanelControl& button) {
    // The parent is the page's panel key, so a layout row of page recorder gets parent
    // velkarn/panelGroup/recorder.
    return skinRow(SkinKind::Button, keyPrefix + button.word, button.width, button.height, button.x, button.y,
                   std::string("velkarn/panelGroup/") + button.page, button.label);
}

namespace {

constexpr const char* mainBackground = "velkarn/background/main";

// A row lying on the main window's background. Rows placed on a panel reuse it and then overwrite
// parent.
SkinRow control(SkinKind kind, const std::string& key, int width, int height, int x, int y,
                const std::string& label = {}, SkinSymbol symbol = SkinSymbol::None) {
    SkinRow row = skinRow(kind, key, width, height, x, y, mainBackground, label);
    row.symbol = symbol;
    return row;
}

// A tab of a panel group. The key is the word under velkarn/panelGroup/, and the group name is
// what puts it in panels(group).
SkinRow panel(const std::string& word, const std::string& label, const std::string& group, int x, int y, int width,
              int height) {
    SkinRow row = control(SkinKind::Panel, "velkarn/panelGroup/" + word, width, height, x, y, label);
    row.group = group;
    return row;
}

SkinTable makeTable() {
    SkinTable table;
    // The tool group is vertical, so its tabs run down the left edge; the function group's tabs
    // run along the top.
    table.groups = {
        {tool_layout::panel.word, true, tool_layout::panelBand},
        {main_layout::functionPanel.word, false, main_layout::functionPanelBand},
    };
    std::vector<SkinRow>& rows = table.rows;

    // ---- The main window ----------------------------------------------------
    SkinRow background;
    // No parent and place (0, 0): this is the window's background, the row that main-window
    // controls name as parent.
    background.kind = SkinKind::Background;
    background.key = mainBackground;
    background.width = main_layout::windowWidth;
    background.height = main_layout::windowHeight;
    background.decorate = paintMainBackground;
    rows.push_back(background);

    const PanelControl& rowsOverlay = main_layout::rowsOverlay;
    SkinRow overlay = control(SkinKind::Image, "velkarn/image/overlayRows", rowsOverlay.width, rowsOverlay.height,
                              rowsOverlay.x, rowsOverlay.y);
    // Pixels inside the strips' places must stay transparent in this overlay image.
    overlay.clear = skinStripPlaces();
    overlay.decorate = paintRowsOverlay;
    rows.push_back(overlay);

    // ---- Deck strips: the played part's veil of row 0 (one image, the
    // strip's size, laid over the strip up to the play position).
    SkinRow pointer = control(SkinKind::Image, "velkarn/strip/pointer", main_layout::stripWidth,
                              main_layout::stripHeight, main_layout::stripX, main_layout::stripTop(0, 0));
    pointer.decorate = paintStripPointer;
    rows.push_back(pointer);
    // ---- End of deck strips.

    // The tool panels (vertical group at the right), in tool order.
    const std::pair<const char*, const char*> tools[] = {
        {"drop", "DROP"},   {"tempo", "TEMPO"},     {"repeat", "REPEAT"}, {"delete", "DELETE"},
        {"skip", "SKIP"},   {"pause", "PAUSE"},     {"reverse", "REVERSE"}, {"move", "MOVE"},
        {"fade", "FADE"},   {"listen", "LISTEN"},
    };
    const PanelControl& toolPanel = tool_layout::panel;
    // All ten tool panels share one rectangle and one group, so they differ only as tabs; their
    // order here is the tab order that panels() returns.
    for (const auto& [word, label] : tools) {
        rows.push_back(panel(word, label, toolPanel.word, toolPanel.x, toolPanel.y, toolPanel.width, toolPanel.height));
    }

    // The function panels (horizontal group below the strips).
    const std::pair<const char*, const char*> functions[] = {
        {"decks", "DECKS"},   {"effects", "EFFECTS"}, {"recorder", "RECORDER"},
        {"player", "PLAYER"}, {"network", "NETWORK"}, {"settings", "SETTINGS"},
    };
    const PanelControl& functionPanel = main_layout::functionPanel;
    // These rows must exist before addRecorderPanelRows, addPlayerPanelRows and
    // addSettingsPanelRows run, because those functions find the recorder, player and settings
    // panel rows by key.
    for (const auto& [word, label] : functions) {
        rows.push_back(panel(word, label, functionPanel.word, functionPanel.x, functionPanel.y, functionPanel.width,
                             functionPanel.height));
    }

    // A main window's control of a layout row, its key the row's word
    // under keyPrefix.
    const auto mainControl = [](SkinKind kind, const std::string& keyPrefix, const PanelControl& place,
                                SkinSymbol symbol = SkinSymbol::None) {
        return control(kind, keyPrefix + place.word, place.width, place.height, place.x, place.y, place.label, symbol);
    };
    // Main buttons: the key is velkarn/button/ plus the layout word, the label comes from the
    // layout, and zoom and play add a drawn symbol.
    rows.push_back(mainControl(SkinKind::Button, "velkarn/button/", main_layout::zoomIn, SkinSymbol::ZoomIn));
    rows.push_back(mainControl(SkinKind::Button, "velkarn/button/", main_layout::zoomOut, SkinSymbol::ZoomOut));
    rows.push_back(mainControl(SkinKind::Button, "velkarn/button/", main_layout::browser));
    rows.push_back(mainControl(SkinKind::Button, "velkarn/button/", main_layout::scope));
    rows.push_back(mainControl(SkinKind::Button, "velkarn/button/", main_layout::beatMapper));
    rows.push_back(mainControl(SkinKind::Button, "velkarn/button/", main_layout::play, SkinSymbol::Play));

    // One meter image serves both meters.
    const PanelControl& meter = main_layout::meters[0];
    rows.push_back(control(SkinKind::Meter, "velkarn/meter/volume", meter.width, meter.height, meter.x, meter.y));
    const PanelControl& track = main_layout::volume;
    // The row's image is the knob, as wide as the track and volumeKnobHeight tall; rect() reports
    // the full track from trackWidth and trackHeight.
    SkinRow volume = control(SkinKind::Slider, "velkarn/slider/volume", track.width, main_layout::volumeKnobHeight,
                             track.x, track.y);
    volume.trackWidth = track.width;
    volume.trackHeight = track.height;
    rows.push_back(volume);

    // Indicators take three images each: On, Off and Disabled.
    rows.push_back(mainControl(SkinKind::Indicator, "velkarn/indicator/", main_layout::recording));
    rows.push_back(mainControl(SkinKind::Indicator, "velkarn/indicator/", main_layout::playing));

    // ---- The network panel: its five buttons, and its text fields and
    // captions drawn into its panel image.
    addNetworkPanelRows(table);

    // ---- Tool panels' controls (positions in window coordinates) --------------
    {
        // Pushes a control onto the named tool panel and returns a pointer to it. The pointer is
        // usable only until the next push_back, since the vector may reallocate, so set its fields
        // before pushing another row.
        auto on = [&](const char* word, SkinKind kind, const std::string& key, int width, int height, int x, int y,
                      const std::string& label = {}) {
            SkinRow row = control(kind, key, width, height, x, y, label);
            row.parent = std::string("velkarn/panelGroup/") + word;
            rows.push_back(row);
            return &rows.back();
        };
        for (SkinRow& row : rows) {
            // Tool panel rows pushed above get the panel marks; this compares against the literal
            // group name tools.
            if (row.kind == SkinKind::Panel && row.group == "tools") row.decorate = paintPanelMarks;
        }
        namespace layout = tool_layout;
        // A button of a layout row, on its panel.
        const auto button = [&](const std::string& keyPrefix, const PanelControl& place) {
            // skinButtonRow sets the parent from the layout row's page, so these rows need no
            // parent fix-up.
            rows.push_back(skinButtonRow(keyPrefix, place));
            return &rows.back();
        };
        // Number buttons: one row per value, placed where one of its panels
        // shows it (the tempo panel's column, then the other users).
        const char* beatCounts[] = {"1", "2", "3", "4", "8", "16", "32", "64", "128"};
        // Nine values, matching beatCounts. Value k sits k steps down the tempo panel's column, so
        // 128 is 8 steps below 1.
        for (int index = 0; index < 9; ++index) {
            button("button/numbers/", {"tempo", beatCounts[index], layout::beatCounts.x,
                                       layout::beatCounts.y + layout::step * index, layout::beatCounts.width,
                                       layout::beatCounts.height})
                ->decorate = paintSmallLabel;
        }
        // Place index 6 of the fade panel's beat column; 256 is not among the tempo column's
        // values, so the fade panel holds its row.
        const PanelControl fade256 = layout::inColumn(layout::fadeBeats, 6);
        button("button/numbers/", {"fade", "256", fade256.x, fade256.y, fade256.width, fade256.height})->decorate =
            paintSmallLabel;

        for (int i = 0; i < 3; ++i) {
            const char* deleteWords[] = {"all", "allBefore", "allAfter"};
            const char* deleteLabels[] = {"ALL", "BEFORE", "AFTER"};
            const char* moveWords[] = {"oneSong", "oneDeck", "allDecks"};
            const char* moveLabels[] = {"SONG", "DECK", "ALL DECKS"};
            // Delete and move buttons take the same rectangle, since they lie on different tool
            // panels.
            const PanelControl choice = layout::inColumn(layout::wordChoices, i);
            button("velkarn/button/delete/",
                   {"delete", deleteWords[i], choice.x, choice.y, choice.width, choice.height, deleteLabels[i]});
            button("velkarn/button/move/",
                   {"move", moveWords[i], choice.x, choice.y, choice.width, choice.height, moveLabels[i]});
            const char* steps[] = {"1 %", "10 %", "100 %"};
            const PanelControl step = layout::inColumn(layout::tempoSteps, i);
            // Tempo step keys are the index, so the 1 %, 10 % and 100 % buttons are
            // velkarn/button/tempo/0, 1 and 2.
            const std::string stepWord = std::to_string(i);
            button("velkarn/button/tempo/",
                   {"tempo", stepWord.c_str(), step.x, step.y, step.width, step.height, steps[i]});
            button("velkarn/button/fade/", layout::fadeOptions[i]);
        }
        button("velkarn/button/repeat/", layout::overwrite);
        for (const PanelControl& type : layout::fadeTypes) button("velkarn/button/fade/", type);
        button("velkarn/button/listen/", layout::listenStop);
        // A 20 by 20 knob travelling over the balance rectangle on the listen panel.
        SkinRow* round = on("listen", SkinKind::Slider, "slider/round20", 20, 20, layout::balance.x, layout::balance.y);
        round->trackWidth = layout::balance.width;
        round->trackHeight = layout::balance.height;
        for (const PanelControl& drop : layout::dropButtons) button("velkarn/button/drop/", drop);

        // The digits of the tempo and time displays: ten pixels a cell, so a
        // 40-pixel display holds four.
        SkinRow digits;
        // No parent or place: one cell size serves all 16 digit images that skinSuffixes gives a
        // DigitSet.
        digits.kind = SkinKind::DigitSet;
        digits.key = "scope/font/arial13grey/";
        digits.width = 10;
        digits.height = 18;
        rows.push_back(digits);
    }

    // ---- The scope's windows (graph and control) and its characters --------
    table.groups.push_back(skinScopeGroup());
    // Rows are moved, not copied, out of the scope builder's temporary vector.
    for (SkinRow& row : skinScopeRows()) rows.push_back(std::move(row));

    // ---- The recorder panel: its three buttons, and the wells and captions
    // of its file lines and time drawn into its panel image.
    addRecorderPanelRows(table);

    // ---- The player panel: its three buttons, and the crate line's well
    // and caption drawn into its panel image.
    addPlayerPanelRows(table);

    // ---- The browser and its previewer --------------------------------------
    // Their own windows; the rows and their art are in SkinBrowser.cpp.
    for (SkinRow& row : skinBrowserRows()) rows.push_back(std::move(row));

    // ---- The beat mapper: its own window; rows and art in SkinBeatMapper.cpp.
    for (SkinRow& row : skinBeatMapperRows()) rows.push_back(std::move(row));

    // ---- Decks and effects panels' controls ------------------------------------
    {
        // The effects sub-panel group, whose tabs are the three panels pushed below.
        table.groups.push_back({effects_layout::subPanel.word, false, effects_layout::subPanelBand});
        // Same pointer rule as the tool panels' helper: use the result before the next push.
        auto on = [&](const std::string& parent, SkinKind kind, const std::string& key, int width, int height, int x,
                      int y, const std::string& label = {}) {
            SkinRow row = control(kind, key, width, height, x, y, label);
            row.parent = "velkarn/panelGroup/" + parent;
            rows.push_back(row);
            return &rows.back();
        };
        auto slider = [&](const std::string& parent, const std::string& key, int knobWidth, int knobHeight, int x,
                          int y, int trackWidth, int trackHeight) {
            // Width and height are the knob image; the track size sets what rect() reports.
            SkinRow* row = on(parent, SkinKind::Slider, key, knobWidth, knobHeight, x, y);
            row->trackWidth = trackWidth;
            row->trackHeight = trackHeight;
        };
        for (SkinRow& row : rows) {
            if (row.key == "velkarn/panelGroup/decks" || row.key == "velkarn/panelGroup/effects") {
                row.decorate = paintPanelMarks;
            }
        }
        // The decks panel's knobs where deck 0 shows them, with their sizes.
        // The filter knobs are 45 wide, so both travel the band bar's 130
        // pixels: the high-pass knob points at it with its right part, the
        // low-pass knob with its left edge.
        const auto deckSlider = [&](const decks_layout::DeckSlider& place, int knobWidth, int knobHeight) {
            const PanelControl& track = place.track;
            // Only deck 0's sliders get rows, and each key comes from the layout entry's knobKey.
            slider("decks", place.knobKey, knobWidth, knobHeight, track.x, track.y, track.width, track.height);
        };
        deckSlider(decks_layout::findSlider("crossfader"), 20, 33);
        deckSlider(decks_layout::findSlider("highPass0"), 45, 33);
        deckSlider(decks_layout::findSlider("lowPass0"), 45, 33);
        deckSlider(decks_layout::findSlider("effect0"), 14, 23);
        deckSlider(decks_layout::findSlider("gain0"), 40, 20);
        const PanelControl& effects = decks_layout::effects[0];
        const char* effectWords[] = {"delay", "flanger", "reverb"};
        for (int e = 0; e < 3; ++e) {
            // Three effect buttons, delay, flanger and reverb, spaced effectStep apart from the
            // first effects place.
            on("decks", SkinKind::Button, std::string("velkarn/button/decks/") + effectWords[e], effects.width,
               effects.height, effects.x + decks_layout::effectStep * e, effects.y)
                ->decorate = paintSmallLabel;
        }
        // Only deck 0's cue and the key lock get rows.
        rows.push_back(skinButtonRow("velkarn/button/decks/", decks_layout::cues[0]));
        rows.push_back(skinButtonRow("velkarn/button/decks/", decks_layout::keyLock));
        const PanelControl& overlayPlace = decks_layout::overlay;
        SkinRow* overlayDecks = on("decks", SkinKind::Image, "velkarn/image/overlayDecks", overlayPlace.width,
                                   overlayPlace.height, overlayPlace.x, overlayPlace.y);
        // Keeps the deck controls' areas transparent in the overlay image.
        overlayDecks->clear = skinDecksControls();
        overlayDecks->decorate = paintDecksOverlay;

        const std::pair<const char*, const char*> subPanels[] = {
            {"effectsDelay", "DELAY"}, {"effectsFlanger", "FLANGER"}, {"effectsReverb", "REVERB"}};
        for (const auto& [word, label] : subPanels) {
            const PanelControl& place = effects_layout::subPanel;
            // Sub-panels lie on the effects panel, so their parent is changed from the main
            // background to that panel.
            SkinRow row = panel(word, label, place.word, place.x, place.y, place.width, place.height);
            row.parent = "velkarn/panelGroup/effects";
            row.decorate = paintPanelMarks;
            rows.push_back(row);
        }
        // The delay's first two lengths appear first here.
        const PanelControl& lengths = effects_layout::lengths;
        const char* firstLengths[] = {"0.25", "0.5"};
        for (int k = 0; k < 2; ++k) {
            // Keys 0.25 and 0.5 are spaced lengthStep apart on lengths.page, which the helper
            // prefixes with velkarn/panelGroup/.
            on(lengths.page, SkinKind::Button, std::string("button/numbers/") + firstLengths[k], lengths.width,
               lengths.height, lengths.x + effects_layout::lengthStep * k, lengths.y)
                ->decorate = paintSmallLabel;
        }
        rows.push_back(skinButtonRow("velkarn/button/effects/", effects_layout::dotted));
        const PanelControl& amount = effects_layout::amount;
        // A 12 by 22 knob image keyed beatMapper/slider/small, travelling the amount rectangle.
        slider(amount.page, "beatMapper/slider/small", 12, 22, amount.x, amount.y, amount.width, amount.height);
        for (const PanelControl& room : effects_layout::rooms) {
            rows.push_back(skinButtonRow("velkarn/button/effects/", room));
        }
    }

    // ---- The settings panel: its sub-panels and buttons.
    addSettingsPanelRows(table);
    return table;
}

}  // namespace

const SkinRow* SkinTable::find(const std::string& key) const {
    for (const SkinRow& row : rows) {
        // First match wins, so with a duplicate key the earlier row hides the later ones.
        if (row.key == key) return &row;
    }
    return nullptr;
}

// The same linear, first-match search, run over the groups.
const SkinGroup* SkinTable::findGroup(const std::string& name) const {
    for (const SkinGroup& group : groups) {
        if (group.name == name) return &group;
    }
    return nullptr;
}

// Rows come back in table order, which is tab order; the result is empty for an unknown group.
std::vector<const SkinRow*> SkinTable::panels(const std::string& group) const {
    std::vector<const SkinRow*> found;
    for (const SkinRow& row : rows) {
        if (row.kind == SkinKind::Panel && row.group == group) found.push_back(&row);
    }
    return found;
}

const std::vector<std::string>& skinSuffixes(SkinKind kind) {
    // The vectors are static, so the returned reference stays valid. Background, Panel, Image and
    // Meter fall to the default: one image under the bare key.
    static const std::vector<std::string> single{""};
    static const std::vector<std::string> button{"Up", "Down", "Mask"};
    static const std::vector<std::string> slider{"Slider", "Mask"};
    static const std::vector<std::string> indicator{"On", "Off", "Disabled"};
    static const std::vector<std::string> digits{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                                 "Point", "Plus", "Minus", "Exp", "Space", "Default"};
    switch (kind) {
    case SkinKind::Button:
        return button;
    case SkinKind::Slider:
        return slider;
    case SkinKind::Indicator:
        return indicator;
    case SkinKind::DigitSet:
        return digits;
    default:
        return single;
    }
}

// Rounds index * length / count up. For 3 tabs over 130 pixels, tab 1 starts at (130 + 2) / 3 = 44
// and tab 2 at (260 + 2) / 3 = 87, the first pixels where p * 3 / 130 reaches 1 and 2.
int skinTabStart(int index, int count, int length) { return (index * length + count - 1) / count; }

const SkinTable& skinTable() {
    // Built once, on the first call, with thread-safe initialization of the local static; later
    // calls return the same table.
    static const SkinTable table = makeTable();
    return table;
}
