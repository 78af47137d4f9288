/*
 * Checks a skin table together with the images drawn from it, returning one message per problem,
 * or none. Images are first grouped by key so each row meets its own images: all of its suffixes
 * drawn, each at the row's size, the row inside what it lies on, its images transparent over its
 * clear rectangles, and, for panels, a known group. A last pass asks every group for at least one
 * panel and for all its panels to share one size.
 */
#include "app/skin/SkinChecks.h"

#include "framework/image/Image.h"

#include <map>
#include <set>

namespace {

std::string size(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// Formats a rectangle as "(x, y) w x h", e.g. "(10, 4) 80 x 24".
std::string place(const SkinRect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ") " + size(r.width, r.height);
}

}  // namespace

std::vector<std::string> checkSkin(const SkinTable& table, const std::vector<SkinImage>& images) {
    std::vector<std::string> problems;
    std::map<std::string, std::vector<const SkinImage*>> byKey;
    for (const SkinImage& image : images) byKey[image.key].push_back(&image);

    std::set<std::string> keys;
    for (const SkinRow& row : table.rows) {
        // insert fails for a repeated key, so a key in three rows is reported twice.
        if (!keys.insert(row.key).second) problems.push_back("The key " + row.key + " has two rows.");
        if (row.width <= 0 || row.height <= 0) {
            problems.push_back("The key " + row.key + " has no size.");
            // A sizeless row skips every later check, the parent and group checks included.
            continue;
        }

        // One size for every image of the key's suffix set, the row's.
        const auto found = byKey.find(row.key);
        // Only the number of images is compared with the suffix set.
        if (found == byKey.end() || found->second.size() != skinSuffixes(row.kind).size()) {
            problems.push_back("The images of " + row.key + " were not all drawn.");
        } else {
            for (const SkinImage* image : found->second) {
                if (image->image->width() != row.width || image->image->height() != row.height) {
                    problems.push_back("The images of " + row.key + " differ in size: " + image->name + " is " +
                                       size(image->image->width(), image->image->height()) + ", not " +
                                       size(row.width, row.height) + ".");
                }
            }
        }

        // Inside what it lies on.
        if (!row.parent.empty()) {
            const SkinRow* parent = table.find(row.parent);
            if (!parent) {
                problems.push_back("The key " + row.key + " lies on " + row.parent + ", which has no row.");
            } else {
                // A background is the window itself, so rows on it are checked against (0, 0) and
                // its size rather than its own position.
                const SkinRect area = parent->kind == SkinKind::Background
                                          ? SkinRect{0, 0, parent->width, parent->height}
                                          : parent->rect();
                if (!area.contains(row.rect())) {
                    problems.push_back("The key " + row.key + " at " + place(row.rect()) + " lies outside " +
                                       row.parent + " at " + place(area) + ".");
                }
            }
        }

        // Transparent where it must leave what lies below visible.
        if (found != byKey.end()) {
            for (const SkinRect& clear : row.clear) {
                for (const SkinImage* image : found->second) {
                    int painted = 0;
                    // Clear rectangles share the rows' coordinates; subtracting row.x and row.y
                    // maps them into the image, and points falling outside it are skipped.
                    for (int y = clear.y; y < clear.bottom(); ++y) {
                        for (int x = clear.x; x < clear.right(); ++x) {
                            const int u = x - row.x;
                            const int v = y - row.y;
                            if (u < 0 || v < 0 || u >= image->image->width() || v >= image->image->height()) continue;
                            // Byte 3 is alpha; any nonzero value counts as painted.
                            if (image->image->pixelAt(u, v)[3] != 0) ++painted;
                        }
                    }
                    if (painted > 0) {
                        problems.push_back(image->name + " paints " + std::to_string(painted) +
                                           " pixels over " + place(clear) + ", which must stay visible.");
                    }
                }
            }
        }

        if (row.kind == SkinKind::Panel && !table.findGroup(row.group)) {
            problems.push_back("The panel " + row.key + " names the group \"" + row.group + "\", which has no row.");
        }
    }

    // Panels of one group: one size.
    for (const SkinGroup& group : table.groups) {
        // Each panel is compared with the group's first, so each differing panel is named once.
        const std::vector<const SkinRow*> panels = table.panels(group.name);
        if (panels.empty()) {
            problems.push_back("The group \"" + group.name + "\" has no panels.");
            continue;
        }
        for (const SkinRow* panel : panels) {
            if (panel->width != panels[0]->width || panel->height != panels[0]->height) {
                problems.push_back("The panels of \"" + group.name + "\" differ in size: " + panel->key + " is " +
                                   size(panel->width, panel->height) + ", " + panels[0]->key + " " +
                                   size(panels[0]->width, panels[0]->height) + ".");
            }
        }
    }
    return problems;
}
