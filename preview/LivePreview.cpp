// LivePreview: the server started on the first F12, edits sent after a pause, the browser sent to the page.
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
    if (!pause_.isActive())
        firstChange_.start();
    const qint64 waited = firstChange_.elapsed();
    pause_.start(static_cast<int>(std::max<qint64>(0, std::min<qint64>(kQuietMs, kLongestWaitMs - waited))));
}

void LivePreview::publish()
{
    pause_.stop();
    Page page = page_();
    server_->publish(page.bytes, page.encoding);
}
