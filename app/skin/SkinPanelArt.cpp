/*
 * Draws the fixed marks around panel controls: recessed wells, slider grooves and captions, plus
 * the deck frames and the small labels. The marks of each panel group are built once into a map
 * keyed by the row key, from the panels' layout constants where those exist and from fixed window
 * coordinates otherwise. paintPanelMarks looks up the row's key and draws its marks shifted from
 * window into row coordinates. skinDecksControls reads decksPanelMarks, so the track places it
 * reports match the drawn grooves. A caption or label that does not fit is reported through
 * art.problem and still drawn.
 */
#include "app/skin/SkinPanelArt.h"

#include "app/panels/PanelDecksLayout.h"
#include "app/panels/PanelEffectsLayout.h"
#include "app/panels/PanelSettingsLayout.h"
#include "app/panels/ToolPanelsLayout.h"
#include "app/skin/SkinArt.h"
#include "app/skin/SkinPainter.h"
#include "app/skin/SkinPalette.h"

#include <cctype>
#include <map>
#include <vector>

namespace palette = skin_palette;

namespace {

// TrackAcross and TrackDown are horizontal and vertical slider tracks; both draw a 4-pixel groove
// along the middle of their rectangle.
enum class MarkKind { Well, TrackAcross, TrackDown, Caption };

// A mark in window coordinates: a well or a track fills its rectangle; a
// caption is centred in it.
struct Mark {
    MarkKind kind;
    SkinRect place;
    // Only captions read text; the empty default makes a caption draw nothing.
    const char* text = "";
};

// A well grows the control's rectangle by 2 pixels on every side: a 100 x 20 control at (10, 10)
// gives a 104 x 24 well at (8, 8).
Mark well(int x, int y, int width, int height) { return {MarkKind::Well, {x - 2, y - 2, width + 4, height + 4}}; }
Mark across(int x, int y, int width, int height) { return {MarkKind::TrackAcross, {x, y, width, height}}; }
Mark down(int x, int y, int width, int height) { return {MarkKind::TrackDown, {x, y, width, height}}; }
Mark caption(int x, int y, int width, int height, const char* text) {
    return {MarkKind::Caption, {x, y, width, height}, text};
}

// The settings pages' marks around the controls the panel places
// (app/panels/PanelSettingsLayout.h): each slider's caption, track and value well,
// the device names' wells, the filter order's and the MIDI rows' captions.
std::map<std::string, std::vector<Mark>> settingsPageMarks() {
    namespace layout = settings_layout;
    // A slider's marks are a track over the control and a value well to its right, sliderGap away
    // and sliderNumberWidth wide, at the control's height.
    const auto slider = [](std::vector<Mark>& marks, const PanelControl& place) {
        marks.push_back(across(place.x, place.y, place.width, place.height));
        marks.push_back(well(place.x + place.width + layout::sliderGap, place.y, layout::sliderNumberWidth,
                             place.height));
    };
    // A caption left of its control's row, from x 165.
    const auto before = [](int width, const PanelControl& place, const char* text) {
        return caption(165, place.y, width, place.height, text);
    };
    const PanelControl& knee = findControl(layout::sliders, "knee");
    const PanelControl& refresh = findControl(layout::sliders, "refresh");
    const PanelControl& overlap = findControl(layout::sliders, "overlap");
    std::map<std::string, std::vector<Mark>> marks;
    // operator[] creates each page's list; the references stay valid while later keys are added,
    // as std::map does not move its elements.
    std::vector<Mark>& various = marks["velkarn/panelGroup/settingsVarious"];
    various.push_back(before(120, knee, "X-fade knee"));
    slider(various, knee);
    various.push_back(before(120, refresh, "REFRESH / S"));
    slider(various, refresh);
    std::vector<Mark>& sound = marks["velkarn/panelGroup/settingsSound"];
    sound.push_back(before(120, overlap, "OVERLAP MS"));
    slider(sound, overlap);
    sound.push_back(before(120, layout::filterOrder, "FILTER ORDER"));
    std::vector<Mark>& midi = marks["velkarn/panelGroup/settingsMidi"];
    const char* midiCaptions[2] = {"MIDI IN", "MIDI OUT"};
    for (int port = 0; port < 2; ++port) {
        midi.push_back(caption(165, layout::midiPorts[port].y, 66, 28, midiCaptions[port]));
    }
    for (const PanelControl* name :
         {&findControl(layout::names, "midiInput"), &findControl(layout::names, "midiOutput")}) {
        midi.push_back(well(name->x, name->y, name->width, name->height));
    }
    // Both audio pages have controls named "latency" and "device"; the page name is passed so each
    // pair comes from its own page, and the pair's marks go under that control's page key.
    const std::pair<const PanelControl*, const PanelControl*> outputs[] = {
        {&findControl(layout::sliders, "latency", "settingsAudio1"),
         &findControl(layout::names, "device", "settingsAudio1")},
        {&findControl(layout::sliders, "latency", "settingsAudio2"),
         &findControl(layout::names, "device", "settingsAudio2")},
    };
    for (const auto& [latency, device] : outputs) {
        std::vector<Mark>& page = marks[std::string("velkarn/panelGroup/") + latency->page];
        // Captions over the latency's track and the device's well.
        page.push_back(caption(latency->x, latency->y - 13, latency->width, 12, "LATENCY MS"));
        slider(page, *latency);
        page.push_back(caption(device->x, device->y - 16, device->width, 14, "DEVICE"));
        page.push_back(well(device->x, device->y, device->width, device->height));
    }
    return marks;
}

// The decks panel's marks around the controls it places
// (app/panels/PanelDecksLayout.h): the sliders' tracks, the wells of the tempos and
// texts, and the captions over them.
std::vector<Mark> decksPanelMarks() {
    namespace layout = decks_layout;
    // filterTrack gives one track for each deck's high-pass and low-pass pair, so each deck gets a
    // single filter groove and caption.
    const PanelControl& crossfader = layout::findSlider("crossfader").track;
    const PanelControl filters[2] = {
        layout::filterTrack(layout::findSlider("highPass0"), layout::findSlider("lowPass0")),
        layout::filterTrack(layout::findSlider("highPass1"), layout::findSlider("lowPass1")),
    };
    const PanelControl& effect0 = layout::findSlider("effect0").track;
    const PanelControl& effect1 = layout::findSlider("effect1").track;
    const PanelControl gains[2] = {layout::findSlider("gain0").track, layout::findSlider("gain1").track};
    const auto wellOf = [](const PanelControl& place) { return well(place.x, place.y, place.width, place.height); };
    // Captions in a 10-pixel line over a control.
    const auto over = [](const PanelControl& place, int margin, const char* text) {
        // The caption strip is the control's width plus margin on each side, 10 pixels high,
        // directly above it.
        return caption(place.x - margin, place.y - 10, place.width + 2 * margin, 10, text);
    };
    std::vector<Mark> marks;
    // Horizontal tracks first, then the vertical gain tracks; skinDecksControls reports them in
    // this same order.
    for (const PanelControl& track : {crossfader, filters[0], filters[1], effect0, effect1}) {
        marks.push_back(across(track.x, track.y, track.width, track.height));
    }
    for (const PanelControl& gain : gains) marks.push_back(down(gain.x, gain.y, gain.width, gain.height));
    for (const PanelControl& tempo : layout::tempos) marks.push_back(wellOf(tempo));
    // "BPM" under each tempo, left to right.
    for (const PanelControl* tempo : {&layout::tempos[0], &layout::tempos[2], &layout::tempos[1]}) {
        marks.push_back(caption(tempo->x, tempo->y + 28, tempo->width, 14, "BPM"));
    }
    for (const PanelControl& song : layout::songTexts) marks.push_back(wellOf(song));
    for (const PanelControl& number : layout::numberTexts) marks.push_back(wellOf(number));
    for (const PanelControl& filter : filters) marks.push_back(over(filter, 0, "FILTER"));
    marks.push_back(over(crossfader, 0, "CROSSFADER"));
    for (const PanelControl& gain : gains) marks.push_back(over(gain, 5, "GAIN"));
    return marks;
}

// The delay's and flanger's marks around the controls the effects panel
// places (app/panels/PanelEffectsLayout.h): the lengths' caption, the amount's
// track, value well and caption.
std::vector<Mark> effectMarks(const char* lengthsCaption) {
    namespace layout = effects_layout;
    const PanelControl& lengths = layout::lengths;
    const PanelControl& amount = layout::amount;
    return {caption(lengths.x, lengths.y - 17, 232, 14, lengthsCaption),
            across(amount.x, amount.y, amount.width, amount.height),
            well(amount.x + amount.width + layout::amountGap, amount.y, layout::amountNumberWidth, amount.height),
            caption(amount.x, amount.y - 13, amount.width, 13, "AMOUNT")};
}

// The drop, tempo and listen panels' marks around the controls they place
// (app/panels/ToolPanelsLayout.h). Captions span the panel's body, right of its
// tab band, or part of it.
std::map<std::string, std::vector<Mark>> toolPanelMarks() {
    namespace layout = tool_layout;
    // The body is the panel without its tab band on the left.
    const int bodyX = layout::panel.x + layout::panelBand;
    const int bodyWidth = layout::panel.width - layout::panelBand;
    const PanelControl& name = layout::dropName;
    const PanelControl& tempo = layout::dropTempo;
    const PanelControl& balance = layout::balance;
    const PanelControl& volume = layout::volume;
    return {
        {"velkarn/panelGroup/drop",
         {caption(bodyX, name.y - 19, bodyWidth, 14, "SONG"), well(name.x, name.y, name.width, name.height),
          well(tempo.x, tempo.y, tempo.width, tempo.height), caption(bodyX, tempo.y + 30, bodyWidth, 14, "BPM")}},
        {"velkarn/panelGroup/tempo",
         {caption(bodyX, 11, bodyWidth, 15, "BEATS"),
          caption(bodyX, layout::tempoSteps.y - 11, bodyWidth, 11, "STEP")}},
        {"velkarn/panelGroup/listen",
         {caption(bodyX, balance.y - 22, bodyWidth, 16, "BALANCE"),
          across(balance.x, balance.y, balance.width, balance.height),
          caption(bodyX, balance.y + 26, 15, 16, "1"), caption(bodyX + bodyWidth - 15, balance.y + 26, 15, 16, "2"),
          down(volume.x, volume.y, volume.width, volume.height),
          caption(bodyX, volume.y + 42, volume.x - 2 - bodyX, 16, "VOLUME")}},
    };
}

// The marks of the other panels, placed here.
std::map<std::string, std::vector<Mark>> fixedPanelMarks() {
    // Coordinates here are window pixels, like the layout-derived marks.
    return {
        // ---- Tool panels (body x 890 .. 990, y 10 .. 440) ----------------
        {"velkarn/panelGroup/repeat",
         {caption(890, 11, 50, 15, "BEATS"), caption(940, 11, 50, 15, "TIMES")}},
        {"velkarn/panelGroup/skip", {caption(890, 11, 100, 15, "BEATS")}},
        {"velkarn/panelGroup/pause", {caption(890, 11, 100, 15, "BEATS")}},
        {"velkarn/panelGroup/reverse", {caption(890, 11, 100, 15, "BEATS")}},
        {"velkarn/panelGroup/fade", {caption(890, 11, 100, 15, "FADE")}},
        // ---- Function panels (x 10 .. 810, y 445 .. 655; band to 475) ----
        {"velkarn/panelGroup/effects", {caption(20, 476, 360, 13, "DECK 1"), caption(448, 476, 360, 13, "DECK 2")}},
        {"velkarn/panelGroup/effectsReverb", {caption(40, 529, 232, 14, "ROOM")}},
        // ---- Settings pages (x 159 .. 779, y 490 .. 625; band to 515) -------
        {"velkarn/panelGroup/settings", {caption(20, 500, 130, 14, "SETTINGS")}},
        {"velkarn/panelGroup/settingsBrowser", {caption(340, 547, 250, 28, "THE BROWSER CLOSES AFTER A LOAD")}},
    };
}

const std::map<std::string, std::vector<Mark>>& panelMarks() {
    // Built on first call and kept for the program's life. merge moves over only keys not yet
    // present, so on a duplicate the earlier entry wins; the assignments below replace any entry
    // for their keys.
    static const std::map<std::string, std::vector<Mark>> marks = [] {
        std::map<std::string, std::vector<Mark>> all = fixedPanelMarks();
        all.merge(settingsPageMarks());
        all.merge(toolPanelMarks());
        all["velkarn/panelGroup/decks"] = decksPanelMarks();
        all["velkarn/panelGroup/effectsDelay"] = effectMarks("BEATS");
        all["velkarn/panelGroup/effectsFlanger"] = effectMarks("BEATS PER SWEEP");
        return all;
    }();
    return marks;
}

}  // namespace

std::vector<SkinRect> skinDecksControls() {
    namespace layout = decks_layout;
    // The sliders' tracks as the marks draw them, then the other controls.
    std::vector<SkinRect> places;
    // Only the tracks are kept, and with the place the mark draws, not the control's own
    // rectangle.
    for (const Mark& mark : decksPanelMarks()) {
        if (mark.kind == MarkKind::TrackAcross || mark.kind == MarkKind::TrackDown) places.push_back(mark.place);
    }
    for (const PanelControl* control :
         {&layout::tempos[0], &layout::tempos[1], &layout::tempos[2], &layout::songTexts[0], &layout::songTexts[1],
          &layout::numberTexts[0], &layout::numberTexts[1], &layout::cues[0], &layout::cues[1], &layout::keyLock}) {
        places.push_back(skinRect(*control));
    }
    // Each effects entry yields three places, effectStep apart along x.
    for (const PanelControl& effects : layout::effects) {
        for (int e = 0; e < 3; ++e) {
            places.push_back({effects.x + layout::effectStep * e, effects.y, effects.width, effects.height});
        }
    }
    return places;
}

void paintDecksOverlay(SkinArt& /*art*/, SkinPainter& painter, const SkinRow& row, const std::string& /*suffix*/) {
    // Deck one's controls span x 35 .. 306, deck two's 524 .. 790; the
    // frames run in the gaps around them.
    const float top = static_cast<float>(482 - row.y);
    const float height = static_cast<float>(640 - 482);
    const float frames[2][2] = {{26, 309 - 26}, {519, 797 - 519}};
    for (int d = 0; d < 2; ++d) {
        const Color colour = d == 0 ? palette::deck0 : palette::deck1;
        painter.strokeRoundRect(frames[d][0] - static_cast<float>(row.x), top, frames[d][1], height, 5, 1.5f,
                                Color{colour.red, colour.green, colour.blue, 150});
    }
}

void paintPanelMarks(SkinArt& art, SkinPainter& painter, const SkinRow& row, const std::string& /*suffix*/) {
    // Rows whose key has no marks draw nothing.
    const auto found = panelMarks().find(row.key);
    if (found == panelMarks().end()) return;
    for (const Mark& mark : found->second) {
        const float x = static_cast<float>(mark.place.x - row.x);
        const float y = static_cast<float>(mark.place.y - row.y);
        const float width = static_cast<float>(mark.place.width);
        const float height = static_cast<float>(mark.place.height);
        switch (mark.kind) {
        case MarkKind::Well:
            painter.fillRoundRect(x, y, width, height, 3, palette::wellEdge);
            painter.fillRoundRect(x + 1, y + 1, width - 2, height - 2, 2, palette::well);
            break;
        case MarkKind::TrackAcross:
            // The groove is 4 pixels thick, inset 4 at each end and centred, with a 1-pixel
            // wellEdge line below it; TrackDown mirrors this with the line on the right.
            painter.fillRoundRect(x + 4, y + height / 2 - 2, width - 8, 4, 2, palette::well);
            painter.fillRect(x + 4, y + height / 2 + 2, width - 8, 1, palette::wellEdge);
            break;
        case MarkKind::TrackDown:
            painter.fillRoundRect(x + width / 2 - 2, y + 4, 4, height - 8, 2, palette::well);
            painter.fillRect(x + width / 2 + 2, y + 4, 1, height - 8, palette::wellEdge);
            break;
        case MarkKind::Caption: {
            if (*mark.text == '\0') break;
            const SkinFont::Extent extent = art.smallFont().measure(mark.text);
            // The caption's measured extent is checked against its box in both directions; a
            // misfit is reported but drawing goes on.
            if (extent.right - extent.left > mark.place.width || extent.bottom - extent.top > mark.place.height) {
                art.problem(std::string("The caption \"") + mark.text + "\" does not fit its place on " + row.key +
                            ".");
            }
            art.smallFont().drawCentred(painter, mark.text, x + width / 2, y + height / 2, palette::labelDim);
            break;
        }
        }
    }
}

void paintSmallLabel(SkinArt& art, SkinPainter& painter, const SkinRow& row, const std::string& suffix) {
    // The label is the key's last path segment in capitals: "velkarn/panelGroup/drop" gives
    // "DROP". Without a '/', rfind gives npos, npos + 1 wraps to 0 and the whole key is used.
    std::string text = row.key.substr(row.key.rfind('/') + 1);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const SkinFont::Extent extent = art.smallFont().measure(text);
    // The text needs 6 spare pixels of the row's width, 3 on each side.
    if (extent.right - extent.left + 6 > row.width) {
        art.problem("The label \"" + text + "\" is wider than " + row.key + ".");
    }
    // The "Down" image draws the text 1 pixel lower than the others.
    art.smallFont().drawCentred(painter, text, static_cast<float>(row.width) / 2,
                                static_cast<float>(row.height) / 2 + (suffix == "Down" ? 1.0f : 0.0f),
                                palette::label);
}
