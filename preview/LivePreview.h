// LivePreview: what F12 starts. It owns the preview server from the first F12 on, follows the page's edits
// after a short pause, and sends the browser to the page.
#pragma once

#include "core/encoding.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <string>

class PreviewServer;
class QUrl;

class LivePreview final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LivePreview)

public:
    struct Page {
        QByteArray bytes; // exactly what a save would write
        quorvel::PageEncoding encoding;
    };
    using PageSource = std::function<Page()>;
    using SizeSource = std::function<std::size_t()>;
    using BrowserLauncher = std::function<bool(const QUrl&)>;

    // A pause in typing this long sends the page; typing without one sends it
    // at least this often. With the browser's own work (under 30 ms for a
    // 1 MB page) the tab shows an edit well within 300 ms.
    static constexpr int kQuietMs = 100;
    static constexpr int kLongestWaitMs = 700;
    // Pages larger than this (the text's bytes) follow at each F12 only:
    // encoding, sending, parsing and merging a 4 MB page takes the browser
    // about as long as the pause above, so live updates would fall behind.
    static constexpr std::size_t kLiveBytes = std::size_t(4) << 20;

    // page gives the page as it is now; size its text's length, cheaply.
    LivePreview(PageSource page, SizeSource size, QObject* parent = nullptr);
    ~LivePreview() override;

    // F12: starts the server if needed, sends it the page and opens the page's
    // address with launch. Throws CommandError when the server cannot listen
    // or the browser does not start.
    void show(const BrowserLauncher& launch);
    // The page file's name as bytes, or empty for a page that has none: after
    // an open, a save or a new page. The page is sent again as well.
    void setPageFile(const std::string& fileName);
    // The page's text changed.
    void pageChanged();

    PreviewServer* server() const { return server_; }

private:
    void publish();

    PageSource page_;
    SizeSource size_;
    PreviewServer* server_ = nullptr;
    std::string folder_;
    std::string name_;
    QTimer pause_;
    QElapsedTimer firstChange_; // the oldest change not sent yet
};
