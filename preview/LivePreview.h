// LivePreview: what F12 starts. It owns the preview server from the first F12 on, sends the page's edits as
// fast as open tabs take them, tells the tabs where the caret is, and sends the browser to the page.
#pragma once

#include "Preview.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <string>

class PreviewServer;

class LivePreview final : public Preview {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LivePreview)

public:
    // With a tab open, a change goes out once the key or command that made
    // it is done, and changes within this long of the last one sent are
    // joined into one (a tab joins those that reach it while it is busy,
    // too). Each goes as what changed, a few bytes.
    static constexpr int kJoinMs = 40;
    // With no tab open, a pause this long in typing sends the page.
    static constexpr int kQuietMs = 100;
    static constexpr std::size_t kLiveBytes = kLivePageBytes;

    // page gives the page as it is now; size its text's length, cheaply.
    LivePreview(PageSource page, SizeSource size, QObject* parent = nullptr);
    ~LivePreview() override;

    std::string show(const BrowserLauncher& launch) override;
    void setPageFile(const std::string& fileName) override;
    void pageChanged() override;
    void caretAt(const std::optional<quorvel::ElementPath>& element) override;
    void setPlaceShower(PlaceShower show) override;

    PreviewServer* server() const { return server_; }

private:
    void publish();
    void sendPage();

    PageSource page_;
    SizeSource size_;
    PreviewServer* server_ = nullptr;
    std::string folder_;
    std::string name_;
    QTimer pause_;         // runs while a change waits to go out
    QElapsedTimer sent_;   // since the last revision went out
    bool waiting_ = false; // a change waits for it
    std::optional<quorvel::ElementPath> caret_;
    PlaceShower showPlace_;
};

// A PreviewFactory: the module's entry point, and what the tests give the window in its place.
Preview* createLivePreview(Preview::PageSource page, Preview::SizeSource size, QObject* parent);
