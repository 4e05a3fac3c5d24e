// Preview: the live preview as the window drives it. The preview itself (LivePreview, on Qt Network) is
// built into a module the window loads on the first F12, so that Qt Network and the libraries it pulls in
// are not loaded with the editor; this header is all the window compiles against.
#pragma once

#include "core/encoding.h"
#include "core/sourcetree.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QUrl;

class Preview : public QObject {
public:
    struct Page {
        std::string bytes; // exactly what a save would write
        quorvel::PageEncoding encoding;
    };
    using PageSource = std::function<Page()>;
    using SizeSource = std::function<std::size_t()>;
    using BrowserLauncher = std::function<bool(const QUrl&)>;
    // Where a Ctrl+click in a tab asks the window to go: a place in the tree
    // of the page's text as it is now.
    using PlaceShower = std::function<void(const quorvel::TreePlace&)>;

    using QObject::QObject;

    // F12: starts the server if needed, sends it the page and opens the page's
    // address with launch. Returns the error box's text when the server cannot
    // listen or the browser does not start, else nothing.
    virtual std::string show(const BrowserLauncher& launch) = 0;
    // The page file's name as bytes, or empty for a page that has none: after
    // an open, a save or a new page. The page is sent again as well.
    virtual void setPageFile(const std::string& fileName) = 0;
    // The page's text changed.
    virtual void pageChanged() = 0;
    // The caret is in the element at this path of the page's tree: open tabs
    // outline it. Nothing: no element holds the caret or the window is not
    // active, and the outline goes.
    virtual void caretAt(const std::optional<quorvel::ElementPath>& element) = 0;
    // Ctrl+click in a tab: show sends the window to the place clicked.
    virtual void setPlaceShower(PlaceShower show) = 0;
};

// Pages larger than quorvel::kLivePageBytes (the text's bytes) follow at each
// F12 only, and their tabs outline nothing. From a key to the tab's DOM took 170 ms for
// 10 KB and 100 KB pages, 580 ms for 1 MB and 1.9 s for 4 MB (headless
// Chromium on two busy cores; most of it the browser parsing and comparing
// the page): past 1 MB, updates at every pause would queue up behind one
// another. Parsing a page for the caret's element takes 8 ms for 60 KB and
// some 15 times its size in memory: a 50 MB page took 700 MB.
using quorvel::kLivePageBytes;

// Makes the preview for a page, a child of parent. page gives the page as it
// is now; size its text's length, cheaply.
using PreviewFactory = Preview* (*)(Preview::PageSource page, Preview::SizeSource size, QObject* parent);

// The factory's name in the module, and the module's file name.
inline constexpr char kPreviewFactoryName[] = "quorvel_create_preview";
inline constexpr char kPreviewModuleName[] = "quorvel-preview.so";
inline constexpr std::string_view kCannotStartPreview = "Cannot start the live preview: ";
