// LivePreview: the server started on the first F12, edits sent as tabs take them, the caret's element and
// Ctrl+clicks passed between window and tabs, the browser sent to the page.
#include "LivePreview.h"

#include "PreviewServer.h"

#include <QUrl>

#include <algorithm>

Preview* createLivePreview(Preview::PageSource page, Preview::SizeSource size, QObject* parent)
{
    return new LivePreview(std::move(page), std::move(size), parent);
}

LivePreview::LivePreview(PageSource page, SizeSource size, QObject* parent)
    : Preview(parent), page_(std::move(page)), size_(std::move(size))
{
    pause_.setSingleShot(true);
    connect(&pause_, &QTimer::timeout, this, &LivePreview::publish);
}

LivePreview::~LivePreview() = default;

std::string LivePreview::show(const BrowserLauncher& launch)
{
    if (!server_) {
        auto* server = new PreviewServer(this);
        if (!server->listen()) {
            const std::string reason = server->errorString().toStdString();
            delete server;
            return std::string(kCannotStartPreview) + reason;
        }
        server_ = server;
        connect(server_, &PreviewServer::placeClicked, this,
                [this](const quorvel::TreePlace& place, std::uint64_t revision) {
                    // A click on an older page would land on other text.
                    if (showPlace_ && revision == server_->revision() && !waiting_)
                        showPlace_(place);
                });
        caretAt(caret_);
    }
    sendPage();
    if (!launch(server_->launchUrl()))
        return "Cannot start the web browser for " + server_->pageUrl().toString().toStdString();
    return {};
}

void LivePreview::setPageFile(const std::string& fileName)
{
    const std::size_t slash = fileName.rfind('/');
    folder_ = slash == std::string::npos ? std::string() : fileName.substr(0, slash == 0 ? 1 : slash);
    name_ = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    // An open or a new page replaces the text (and may change its encoding)
    // without the editing area reporting each change. A large page waits for F12.
    if (server_ && size_() <= kLiveBytes)
        sendPage();
}

void LivePreview::sendPage()
{
    // The page goes to the server before the tabs are told a new address, so
    // that they load the new page in its own encoding.
    publish();
    server_->setPage(folder_, name_);
}

void LivePreview::pageChanged()
{
    if (!server_ || size_() > kLiveBytes)
        return;
    if (server_->liveChannelCount() == 0) {
        // Nobody is looking: the page goes out after a pause in typing.
        waiting_ = true;
        pause_.start(kQuietMs);
        return;
    }
    if (waiting_ && pause_.remainingTime() <= kJoinMs)
        return;
    // Even the first waits for the end of this turn of the event loop: a replacement is two changes (the
    // old text out, the new in), and a tab should never see the page between them.
    waiting_ = true;
    const qint64 since = sent_.isValid() ? sent_.elapsed() : kJoinMs;
    pause_.start(static_cast<int>(std::max<qint64>(0, kJoinMs - since)));
}

void LivePreview::publish()
{
    pause_.stop();
    waiting_ = false;
    Page page = page_();
    server_->publish(page.bytes, page.encoding);
    sent_.start();
}

void LivePreview::caretAt(const std::optional<quorvel::ElementPath>& element)
{
    caret_ = element;
    if (server_)
        server_->setCaret(element ? std::optional<QByteArray>(QByteArray::fromStdString(quorvel::formatPath(*element)))
                                  : std::nullopt);
}

void LivePreview::setPlaceShower(PlaceShower show) { showPlace_ = std::move(show); }
