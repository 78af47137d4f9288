/*
 * Runs the network panel: three latching mode buttons (stand alone, server, client), the chat and
 * address texts, and the Set Server and Talk dialogs. The panel owns a NetworkServer and a
 * NetworkClient built with the same port and listens to both. Their requests arrive on network
 * threads and go through NetworkCommands, whose notifications reach the main window through Host.
 * Kind 0 comes back on the user-interface thread as handlePanelMessage, which finishes a client
 * link-up and falls back to stand alone once the server or connection has gone. createEndpoints
 * must run before any mode change, because groupButtonPressed uses server_ unchecked.
 */
#include "network/PanelNetwork.h"

#include "framework/gui/Font.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIButtonManager.h"
#include "framework/gui/GUIPanelGroup.h"
#include "framework/gui/GUITextHorizontal.h"
#include "framework/Log.h"
#include "framework/files/ResourceArchive.h"
#include "framework/Support.h"
#include "framework/gui/Window.h"
#include "network/NetworkClient.h"
#include "network/NetworkServer.h"
#include "network/TrackInfoClient.h"
#include "platform/Dialog.h"
#include "platform/DialogTemplate.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <optional>

namespace {

constexpr Color black{0, 0, 0, 255};
constexpr int textHeight = 20;
// The longest texts read back from the address and talk edit controls.
constexpr std::size_t addressCharacters = 128;
constexpr std::size_t talkCharacters = 512;

// Without an owner window the dialog gets platform::noWindow as its parent.
void runTemplate(Window* owner, int id, platform::DialogHandler& handler) {
    runDialogTemplate(owner != nullptr ? owner->handle() : platform::noWindow, id, handler);
}

// VELKARN_NET_PORT when it is a port number, else the standard port.
int portFromEnvironment() {
    const char* text = std::getenv("VELKARN_NET_PORT");
    if (text == nullptr || *text == '\0') return PanelNetwork::defaultPort;
    std::int32_t port = 0;
    // parseInt32 skips leading blanks and ignores trailing text, so " 8080x" gives 8080. Values
    // such as 0, 70000 or non-numbers log a line and fall back to defaultPort.
    if (!NetworkCommands::parseInt32(text, port) || port < 1 || port > 65535) {
        logMessage(std::string("VELKARN_NET_PORT is not a port: ") + text, __FILE__, __LINE__);
        return PanelNetwork::defaultPort;
    }
    return port;
}

// "Set Server": the edit control starts with the address; OK takes a
// dotted text of four numbers, anything else keeps the address.
class SetServerHandler : public platform::DialogHandler {
public:
    explicit SetServerHandler(AddressIPv4& address) : address_(address) {}
    void init(platform::Dialog& dialog) override { dialog.setText(PanelNetwork::textControl, address_.toString()); }
    void command(platform::Dialog& dialog, int controlId) override {
        if (controlId == platform::okButton) {
            const std::string text = dialog.text(PanelNetwork::textControl, addressCharacters);
            if (!AddressIPv4::parse(text, address_)) {
                logMessage("Not an address: " + text.substr(0, 64), __FILE__, __LINE__);
            }
            // OK ends the dialog whether or not the text parsed; openSetServer then shows whatever
            // address_ holds.
            dialog.end(platform::okButton);
        } else if (controlId == platform::cancelButton) {
            dialog.end(platform::cancelButton);
        }
    }

private:
    AddressIPv4& address_;
};

// "Talk Dialog": every OK sends the line and empties the control; only
// Cancel closes it.
class TalkHandler : public platform::DialogHandler {
public:
    explicit TalkHandler(PanelNetwork& panel) : panel_(panel) {}
    void command(platform::Dialog& dialog, int controlId) override {
        if (controlId == platform::okButton) {
            // sendTalk drops the line when the panel is neither serving nor connected.
            panel_.sendTalk(dialog.text(PanelNetwork::textControl, talkCharacters));
            dialog.setText(PanelNetwork::textControl, "");
        } else if (controlId == platform::cancelButton) {
            dialog.end(platform::cancelButton);
        }
    }

private:
    PanelNetwork& panel_;
};

}  // namespace

void PanelNetwork::Host::notifyMainWindow(int kind, int value) {
    // A server's beat update goes through the store of its beats, which
    // fetches them and then tells the main window.
    if (kind == 2) {
        // Without a TrackInfoClient a kind-2 notice falls through and is posted directly.
        if (TrackInfoClient* tic = application_.trackInfoClient()) {
            tic->beatsChangedFrom(value);
            return;
        }
    }
    // Notifications are dropped until createEndpoints has set the window.
    if (window_ != nullptr) window_->postToClient(kind, value);
}

// At the function panels' place (app/MainWindowLayout.h, out of this
// folder's reach; the application's tests hold the two together).
PanelNetwork::PanelNetwork(GUIPanelGroup* group, ApplicationInterface* application)
    : GUIPanel(10, 445, "velkarn/panelGroup/network", true), application_(*application), host_(*application),
      commands_(host_, chat_), font_(std::make_unique<Font>(1)),
      modes_(std::make_unique<GUIButtonManager>(this)) {
    group->add(this);
    localText_ = new GUITextHorizontal(230, 522, 100, textHeight, font_.get(), black, 0, nullptr);
    add(localText_);
    chatText_ = new GUITextHorizontal(440, 522, 250, textHeight, font_.get(), black, 0, nullptr);
    add(chatText_);
    talkButton_ = new GUIButton(714, 513, "velkarn/button/network/talk", this, GUIButton::momentary, false);
    add(talkButton_);
    const std::pair<int, const char*> modes[] = {
        {58, "velkarn/button/network/standAlone"},
        {158, "velkarn/button/network/server"},
        {258, "velkarn/button/network/client"},
    };
    for (int i = 0; i < 3; ++i) {
        const auto& [x, key] = modes[i];
        // The button at index modeStandAlone starts down, matching the panel's initial mode.
        modeButtons_[i] = new GUIButton(x, 570, key, modes_.get(), GUIButton::latching, i == modeStandAlone);
        add(modeButtons_[i]);
        modes_->add(modeButtons_[i]);
    }
    serverText_ = new GUITextHorizontal(387, 578, 100, textHeight, font_.get(), black, 0, nullptr);
    add(serverText_);
    setServerButton_ =
        new GUIButton(497, 570, "velkarn/button/network/setServer", this, GUIButton::momentary, false);
    add(setServerButton_);
}

PanelNetwork::~PanelNetwork() {
    TrackInfoClient* tic = application_.trackInfoClient();
    // The client is detached, disconnected and removed from TrackInfoClient before client_ is
    // destroyed below, so the store never holds a pointer to the freed client.
    if (tic != nullptr && client_) {
        tic->detach();
        client_->disconnect();
        tic->setNetworkClient(nullptr);
    }
    // Destroying the server stops it, since its destructor calls stop, closing every connection.
    server_.reset();
    client_.reset();
    if (status_ != nullptr) std::fclose(status_);
}

void PanelNetwork::createEndpoints() {
    host_.setWindow(application_.mainWindow());
    localText_->setText(AddressIPv4::localHost().toString());
    // The server address starts as the loopback address until Set Server changes it.
    AddressIPv4::parse("127.0.0.1", serverAddress_);
    serverText_->setText(serverAddress_.toString());
    port_ = portFromEnvironment();
    // Server and client are both given the same port.
    server_ = std::make_unique<NetworkServer>(*this, port_);
    client_ = std::make_unique<NetworkClient>(*this, port_);
    if (TrackInfoClient* tic = application_.trackInfoClient()) tic->setNetworkClient(client_.get());
    if (const char* path = std::getenv("VELKARN_TEST_STATUS"); path != nullptr && *path != '\0') {
        // The file is opened for appending; appendStatusLine writes nothing while status_ is null.
        status_ = std::fopen(path, "a");
        if (status_ == nullptr) logMessage(std::string("Cannot open the status file ") + path, __FILE__, __LINE__);
    }
}

void PanelNetwork::endLink() {
    TrackInfoClient* tic = application_.trackInfoClient();
    if (tic != nullptr && client_) tic->detach();
    if (server_) server_->stop();
    if (client_) client_->disconnect();
    // A link-up under way gives up with the disconnect; what it came to is
    // no longer asked for.
    if (tic != nullptr && client_) tic->stopLinkThread();
    // Clearing linkingUp_ makes handlePanelMessage skip a link-up outcome that arrives later.
    linkingUp_ = false;
}

void PanelNetwork::retime(int from) {
    const int b = application_.currentBeatIndex();
    // Rebuilds from the earlier of two beats past the current one and from. At beat 40, from 37
    // rebuilds from 37 and from 100 rebuilds from 42. The decks re-render from beat 40 itself.
    application_.rebuildBeatInfo(application_.currentSampleTime(), std::min(b + 2, from));
    application_.rerenderDecksFrom(b);
    application_.rerenderSecondFrom(b);
    // Kind 1 tells the main window that the mode changed.
    host_.notifyMainWindow(1, 0);
}

void PanelNetwork::disconnect(bool redraw) {
    endLink();
    modes_->select(modeStandAlone);
    if (redraw) showTexts();
}

void PanelNetwork::showTexts() {
    const std::string line = chat_.text();
    // The chat text is set only when it differs from what is shown.
    if (chatText_->text() != line) chatText_->setText(line);
    serverText_->setText(serverAddress_.toString());
}

void PanelNetwork::groupButtonPressed(GUIButtonManager* /*group*/, int index) {
    // Every press first ends the previous mode's server or connection, so two modes never overlap.
    endLink();
    bool refused = false;
    if (index == modeServer || index == modeClient) {
        const char* caption = index == modeServer ? "Cannot Start Server" : "Cannot Be a Client";
        // A beat mapper being present also refuses, with the same "not playing" message.
        if (!application_.isPlaying() || application_.beatMapper() != nullptr) {
            showMessage(caption, "Velkarn is not playing.");
            refused = true;
        } else if (index == modeServer) {
            if (!server_->start()) {
                showMessage(caption, "The server could not be started.");
                refused = true;
            }
        } else {
            // The link thread connects and synchronises; the outcome comes
            // as notification kind 0 (finishLinkUp).
            linkingTo_ = serverAddress_;
            linkingUp_ = true;
            application_.trackInfoClient()->startLinkUp(linkingTo_);
            // No retime here: finishLinkUp retimes once the outcome is known.
            return;
        }
    }
    // A refused press returns to stand alone. Stand alone, a started server and a refusal all
    // retime here.
    if (refused) modes_->select(modeStandAlone);
    retime();
}

void PanelNetwork::finishLinkUp() {
    const TrackInfoClient::LinkUp outcome = application_.trackInfoClient()->linkUp();
    // While still under way, linkingUp_ stays set and the next kind-0 notification asks again.
    if (outcome.state == TrackInfoClient::LinkUp::State::underWay) return;
    linkingUp_ = false;
    // Stand alone before the box, whose message loop may bring the next
    // notification.
    const char* caption = "Cannot Be a Client";
    if (outcome.state == TrackInfoClient::LinkUp::State::notConnected) {
        modes_->select(modeStandAlone);
        showMessage(caption, linkingTo_.toString() + " is not running as a server.");
    } else if (outcome.state == TrackInfoClient::LinkUp::State::refused) {
        // The connection stays open until the next mode change.
        modes_->select(modeStandAlone);
        showMessage(caption, outcome.reason);
    }
    // The beat the alignment stretched to meet the server's grid is taken
    // even when the output has reached it meanwhile (the outcome handled
    // late): without it every later beat would lie off the server's.
    if (outcome.state == TrackInfoClient::LinkUp::State::synchronized) {
        // The rebuild starts at the server-aligned first beat whenever that lies before two beats
        // past the current one.
        retime(application_.trackInfoClient()->firstBeat().index);
    } else {
        retime();
    }
}

void PanelNetwork::buttonPressed(GUIButton* button) {
    if (button == setServerButton_) {
        openSetServer();
        // The momentary button is released once the dialog call has returned.
        setServerButton_->setUp();
    } else if (button == talkButton_) {
        openTalk();
        talkButton_->setUp();
    }
}

void PanelNetwork::openSetServer() {
    SetServerHandler handler(serverAddress_);
    runTemplate(application_.mainWindow(), setServerDialog, handler);
    serverText_->setText(serverAddress_.toString());
}

void PanelNetwork::openTalk() {
    // Talk needs a running server or a connected client.
    if (!isServing() && !isConnected()) {
        showMessage("Cannot Talk", "You are not running as a server or connected as a client.");
        return;
    }
    TalkHandler handler(*this);
    runTemplate(application_.mainWindow(), talkDialog, handler);
}

void PanelNetwork::sendTalk(const std::string& text) {
    const std::string request = NetworkCommands::talkRequest(text);
    // Serving takes precedence over a client connection; with neither, the line is dropped.
    if (isServing()) {
        server_->broadcast(request);
    } else if (isConnected()) {
        client_->post(request);
    }
}

void PanelNetwork::sendBeatUpdate(int beat) {
    // Only a running server announces beat changes; a client or stand alone sends nothing.
    if (isServing()) server_->broadcast(NetworkCommands::updateRequest(beat));
}

void PanelNetwork::handlePanelMessage(int kind) {
    // Only kind 0 is routed to this panel; any other kind is a fatal error.
    if (kind != 0) fatalError("This message is not addressed to me.", __FILE__, __LINE__);
    const std::string line = chat_.text();
    if (chatText_->text() != line) chatText_->setText(line);
    if (linkingUp_) {
        finishLinkUp();
        // Until the outcome is known the client is still on its way.
        if (linkingUp_) return;
    }
    const int mode = modes_->selectedIndex();
    // A server whose accept loop ended on its own (stopped posts kind 0) drops to stand alone
    // without a retime.
    if (mode == modeServer && !isServing()) {
        modes_->select(modeStandAlone);
    } else if (mode == modeClient && !isConnected()) {
        // The server went away: the decks follow the local grid again.
        modes_->select(modeStandAlone);
        retime();
    }
}

// Each call appends one line: steady-clock nanoseconds, sample time, current beat index, its
// position and length, synchronised as 1 or 0, time offset, beat offset and the chat text. Without
// a TrackInfoClient the last three numbers are 0.
void PanelNetwork::appendStatusLine() {
    if (status_ == nullptr) return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const std::int64_t nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    const std::int64_t time = application_.currentSampleTime();
    const int index = application_.currentBeatIndex();
    const TrackBeat beat = application_.beatAt(index);
    bool synchronized = false;
    std::int64_t timeOffset = 0;
    int beatOffset = 0;
    if (TrackInfoClient* tic = application_.trackInfoClient()) {
        synchronized = tic->isSynchronized();
        timeOffset = tic->timeOffset();
        beatOffset = tic->beatOffset();
    }
    std::fprintf(status_, "%" PRId64 " %" PRId64 " %d %" PRId64 " %d %d %" PRId64 " %d %s\n", nanoseconds, time,
                 index, beat.position, beat.length, synchronized ? 1 : 0, timeOffset, beatOffset,
                 chat_.text().c_str());
    // Flushed each time, so a reader of the file sees each line as soon as it is written.
    std::fflush(status_);
}

bool PanelNetwork::received(NetworkServer& /*server*/, const AddressIPv4& peer, const std::string& text,
                            std::string& reply) {
    // Runs on a connection's receive thread; false closes that connection after the reply goes.
    return commands_.answerAsServer(peer, text, reply);
}

void PanelNetwork::disconnected(NetworkServer& /*server*/, const AddressIPv4& peer) { commands_.clientLeft(peer); }

// Posts kind 0 so that handlePanelMessage finds server mode without a running server.
void PanelNetwork::stopped(NetworkServer& /*server*/) { host_.notifyMainWindow(0, 0); }

bool PanelNetwork::received(NetworkClient& /*client*/, const std::string& text, std::string& reply) {
    const TrackInfoClient* tic = application_.trackInfoClient();
    // Without a TrackInfoClient, remote beat indices count as local ones (offset 0).
    return commands_.answerAsClient(tic != nullptr ? tic->beatOffset() : 0, text, reply);
}

void PanelNetwork::disconnected(NetworkClient& /*client*/) {
    // The re-time waits for the user-interface thread (handlePanelMessage).
    if (TrackInfoClient* tic = application_.trackInfoClient()) tic->detach();
    // serverLeft posts kind 0, which leads handlePanelMessage to leave client mode and retime.
    commands_.serverLeft();
}

int PanelNetwork::selectedMode() const { return modes_->selectedIndex(); }
std::string PanelNetwork::chatText() { return chatText_->text(); }
std::string PanelNetwork::serverAddressText() { return serverText_->text(); }
std::string PanelNetwork::localAddressText() { return localText_->text(); }
// False before createEndpoints has made a server, as well as when it is not running.
bool PanelNetwork::isServing() const { return server_ && server_->isRunning(); }
bool PanelNetwork::isConnected() const { return client_ && client_->isConnected(); }
