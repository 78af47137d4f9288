/*
 * Keeps a list of buttons and, as their client, sets every button but the pressed one up before
 * passing the pressed button's index to the group client.
 */
#include "framework/gui/GUIButtonManager.h"

#include "framework/gui/ButtonGroupClient.h"
#include "framework/gui/GUIButton.h"
#include "framework/Log.h"

GUIButtonManager::GUIButtonManager(ButtonGroupClient* client) : client_(client) {}

GUIButtonManager::~GUIButtonManager() = default;

void GUIButtonManager::add(GUIButton* button) {
    if (count() >= maximumButtons) fatalError("Too many buttons to manage.", __FILE__, __LINE__);
    buttons_.push_back(button);
}

int GUIButtonManager::selectedIndex() const {
    for (int i = 0; i < count(); ++i) {
        if (buttons_[static_cast<std::size_t>(i)]->isDown()) return i;
    }
    // With no button down the answer is 0, the same as when the first button is chosen.
    return 0;
}

void GUIButtonManager::select(int index) {
    for (int i = 0; i < count(); ++i) {
        GUIButton* button = buttons_[static_cast<std::size_t>(i)];
        if (i == index) {
            button->setDown();
        } else {
            button->setUp();
        }
    }
}

void GUIButtonManager::buttonPressed(GUIButton* button) {
    // Stays -1 when the button was never added, and the client then hears -1.
    int index = -1;
    for (int i = 0; i < count(); ++i) {
        GUIButton* other = buttons_[static_cast<std::size_t>(i)];
        if (other == button) {
            index = i;
        } else {
            other->setUp();
        }
    }
    if (client_ != nullptr) client_->groupButtonPressed(this, index);
}
