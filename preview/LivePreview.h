// LivePreview: what F12 starts. It owns the preview server from the first F12 on, follows the page's edits
// after a short pause, and sends the browser to the page.
#pragma once

#include "Preview.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstddef>
#include <string>

class PreviewServer;

class LivePreview final : public Preview {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LivePreview)

public:
    // A pause in typing this long sends the page; typing without one sends it
    // at least this often.
    static constexpr int kQuietMs = 100;
    static constexpr int kLongestWaitMs = 700;
    // Pages larger than this (the text's bytes) follow at each F12 only. From
    // a key to the tab's DOM took 170 ms for 10 KB and 100 KB pages, 580 ms
    // for 1 MB and 1.9 s for 4 MB (headless Chromium on two busy cores; most
    // of it the browser parsing and comparing the page): past 1 MB, updates
    // at every pause would queue up behind one another.
    static constexpr std::size_t kLiveBytes = std::size_t(1) << 20;

    // page gives the page as it is now; size its text's length, cheaply.
    LivePreview(PageSource page, SizeSource size, QObject* parent = nullptr);
    ~LivePreview() override;

    std::string show(const BrowserLauncher& launch) override;
    void setPageFile(const std::string& fileName) override;
    void pageChanged() override;

    PreviewServer* server() const { return server_; }

private:
    void publish();
    void sendPage();

    PageSource page_;
    SizeSource size_;
    PreviewServer* server_ = nullptr;
    std::string folder_;
    std::string name_;
    QTimer pause_;
    QElapsedTimer firstChange_; // the oldest change not sent yet
};

// A PreviewFactory: the module's entry point, and what the tests give the window in its place.
Preview* createLivePreview(Preview::PageSource page, Preview::SizeSource size, QObject* parent);
