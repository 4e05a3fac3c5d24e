// TForm1: builds the main window from its tables and runs every command through runCommand.
#include "Unit1.h"

#include "EditorArea.h"
#include "ErrorBox.h"
#include "FileDrop.h"
#include "FileName.h"
#include "FindDialog.h"
#include "PageFileDialog.h"
#include "PreviewLoader.h"
#include "TextPrompt.h"
#include "Unit2.h"
#include "aids/CssColours.h"
#include "aids/FixMenu.h"
#include "aids/GoToLine.h"
#include "aids/LineNumberMargin.h"
#include "aids/PageCheck.h"
#include "aids/PreviewCaret.h"
#include "aids/ProblemList.h"
#include "aids/TagCompletion.h"
#include "core/document.h"
#include "core/errors.h"
#include "core/pagefile.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>

namespace {

using Handler = void (TForm1::*)();

// The tag bar, left to right. A button runs its handler, or opens its popup
// menu (also on a right click when rightClick is set), or else runs the tag
// command of its name (fixed or prompted) and takes that command's caption.
struct TagButton {
    const char* name;
    const char* caption;
    int x;
    int width;
    Handler click = nullptr;
    const char* popup = nullptr;
    bool rightClick = false;
};

constexpr int kTagBarHeight = 25;

constexpr TagButton kTagBar[] = {
    {"Button1", nullptr, 0, 49},
    {"Button6", nullptr, 48, 49},
    {"Button2", "<BODY>", 96, 49, &TForm1::Button2Click},
    {"Button12", nullptr, 144, 49},
    {"Button3", nullptr, 192, 33},
    {"Button7", "<FORM>", 224, 49, nullptr, "pm3", true},
    {"Button16", "Dopolnitelni", 272, 89, nullptr, "pm6"},
    {"Button11", "Stilovi", 360, 49, nullptr, "pm2", true},
    {"Button14", "Tabeli", 408, 49, nullptr, "pm4"},
    {"Button15", "Listi", 456, 49, nullptr, "pm5"},
    {"Button4", nullptr, 512, 57},
    {"Button5", nullptr, 568, 49},
};

// Tab order after re1.
constexpr const char* kTabOrder[] = {"Button1",  "Button2", "Button3",  "Button4",  "Button5",  "Button7",
                                     "Button11", "Button6", "Button12", "Button14", "Button15", "Button16"};

struct Menu {
    const char* name;
    const char* caption;
};

constexpr Menu kMenus[] = {{"N1", "&Glavno"}, {"N2", "&Alatki"}, {"N3", "&Pomosh"}};

// MainMenu1's items; "-" is a separator. These shortcuts act in the main window
// and in the BODY dialog, ahead of whatever control has the focus.
struct MenuItem {
    const char* menu;
    const char* name;
    const char* caption;
    const char* shortcut;
    Handler click;
    bool checkable = false;
};

constexpr MenuItem kMainMenu[] = {
    {"N1", "N5", "Nov dokument", "Ctrl+N", &TForm1::N5Click},
    {"N1", "N16", "Otvori dokument", "Ctrl+O", &TForm1::N16Click},
    {"N1", "N4", "Sochuvaj", "Ctrl+S", &TForm1::N4Click},
    {"N1", "N6", "-", nullptr, nullptr},
    {"N1", "N7", "Izlez", "Alt+F4", &TForm1::N7Click},
    {"N2", "N8", "Kopiraj", "Ctrl+C", &TForm1::N8Click},
    {"N2", "N21", "Popravi", "Ctrl+Z", &TForm1::N21Click},
    {"N2", "N9", "Vmetni", "Ctrl+V", &TForm1::N9Click},
    {"N2", "N13", "Sechi", "Shift+Ctrl+C", &TForm1::N13Click},
    {"N2", "N15", "WordWrap", "Ctrl+W", &TForm1::N15Click, true},
    {"N2", "N12", "Brishi", "Del", &TForm1::N12Click},
    {"N3", "N14", "About", "F1", &TForm1::N14Click},
};

// Keys with no menu item. Like the menu's keys they also work while the BODY
// dialog has the focus, and not while a modal window is open.
struct AddedKey {
    const char* name;
    const char* keys;
    Handler run;
};

// clang-format off
constexpr AddedKey kAddedKeys[] = {
    {"viewInBrowser", "F12", &TForm1::viewInBrowser},
    {"findKey", "Ctrl+F", &TForm1::findText},
    {"replaceKey", "Ctrl+H", &TForm1::replaceText},
    {"findNextKey", "F3", &TForm1::findNext},
    {"findPreviousKey", "Shift+F3", &TForm1::findPrevious},
    {"goToLineKey", "Ctrl+G", &TForm1::goToLine},
    {"nextProblem", "F8", &TForm1::nextProblem},
    {"previousProblem", "Shift+F8", &TForm1::previousProblem},
    {"fixKey", "Ctrl+.", &TForm1::fixProblem},
};
// clang-format on

// The popup menus' items in order. Every item but a separator runs the tag
// command of its name, under that command's caption.
struct PopupItem {
    const char* menu;
    const char* name;
    bool separator = false;
};

constexpr const char* kPopupMenus[] = {"pm1", "pm2", "pm3", "pm4", "pm5", "pm6"};

constexpr PopupItem kPopupItems[] = {
    // pm1: re1's context menu
    {"pm1", "HEAD1"},
    {"pm1", "N17"},
    {"pm1", "HEAD2"},
    {"pm1", "N25", true},
    {"pm1", "LI3"},
    {"pm1", "UL2"},
    {"pm1", "OL4"},
    {"pm1", "N26", true},
    {"pm1", "PRE3"},
    {"pm1", "P3"},
    // pm2: "Stilovi"
    {"pm2", "Bold1"},
    {"pm2", "Italic1"},
    {"pm2", "Underline1"},
    {"pm2", "N18", true},
    {"pm2", "Bold2"},
    {"pm2", "Italic2"},
    {"pm2", "Underline2"},
    // pm3: "<FORM>"
    {"pm3", "FORM2"},
    {"pm3", "N27", true},
    {"pm3", "Inputtype1"},
    {"pm3", "button13"},
    {"pm3", "radionbutton1"},
    {"pm3", "checkbox1"},
    {"pm3", "textarea1"},
    {"pm3", "N19", true},
    {"pm3", "textarea2"},
    {"pm3", "FORM1"},
    // pm4: "Tabeli"
    {"pm4", "TABLE1"},
    {"pm4", "TD1"},
    {"pm4", "TR1"},
    {"pm4", "N20", true},
    {"pm4", "TR2"},
    {"pm4", "TD2"},
    {"pm4", "TABLE2"},
    // pm5: "Listi"
    {"pm5", "OL1"},
    {"pm5", "UL1"},
    {"pm5", "LI1"},
    {"pm5", "N22", true},
    {"pm5", "LI2"},
    {"pm5", "OL2"},
    {"pm5", "OL3"},
    // pm6: "Dopolnitelni"
    {"pm6", "HR1"},
    {"pm6", "BR1"},
    {"pm6", "P1"},
    {"pm6", "PRE1"},
    {"pm6", "N23", true},
    {"pm6", "PRE2"},
    {"pm6", "P2"},
    {"pm6", "N24"},
};

bool isSeparatorCaption(const char* caption) { return std::string_view(caption) == "-"; }

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The child of parent named in a table. A name that matches nothing is a fault
// in the tables, so it stops the window from being built at all.
template <typename T>
T* require(const QObject* parent, const char* name, Qt::FindChildOptions options = Qt::FindChildrenRecursively)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name), options);
    if (!found)
        throw std::logic_error(std::string("Form1 has no control named ") + name);
    return found;
}

// A tag-bar button. One with a context menu opens it when the right mouse
// button is released over it, at the pointer, or on the context-menu key, at
// its top-left corner.
class TagBarButton final : public QPushButton {
public:
    using QPushButton::QPushButton;
    void setContextMenu(QMenu* menu) { contextMenu_ = menu; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (!contextMenu_) {
            QPushButton::contextMenuEvent(event);
            return;
        }
        const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
        contextMenu_->popup(fromKeyboard ? mapToGlobal(QPoint(0, 0)) : event->globalPos());
    }

private:
    QMenu* contextMenu_ = nullptr;
};

// Qt name filters for a "description|patterns|..." filter: the description is
// what the user sees, the patterns in the hidden brackets are what Qt matches
// ("*.*" means every file here, not only names with a dot). Trimmed, as the
// dialog keeps them.
QStringList nameFilters(const std::vector<quorvel::FilterEntry>& entries)
{
    QStringList filters;
    for (const quorvel::FilterEntry& entry : entries) {
        QStringList patterns;
        for (const std::string& pattern : entry.patterns)
            patterns << (pattern == "*.*" ? QStringLiteral("*") : fromUtf8(pattern));
        filters
            << QStringLiteral("%1 (%2)").arg(fromUtf8(entry.description), patterns.join(QLatin1Char(' '))).trimmed();
    }
    return filters;
}

void applyFilter(QFileDialog* dialog, std::string_view filter)
{
    const std::vector<quorvel::FilterEntry> entries = quorvel::parseFilter(filter);
    const QStringList filters = nameFilters(entries);
    // Setting the same filters again would lose the entry the user picked.
    if (dialog->nameFilters() == filters)
        return;
    dialog->setNameFilters(filters);
    // The dialog trims the names it lists (" Site dokumenti" loses its space).
    // The list shows each description as written; the dialog still maps the
    // list's index to its filter.
    if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        for (int i = 0; i < types->count() && i < static_cast<int>(entries.size()); ++i)
            types->setItemText(i, fromUtf8(entries[static_cast<std::size_t>(i)].description));
    }
}

// Describes files by name only. The stock provider opens every listed file to
// guess its type, which blocks the editor for good on a FIFO or on some files
// in /proc, and is slow on large or remote folders.
class NameOnlyIconProvider final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override { return icon(info.isDir() ? Folder : File); }
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QStringLiteral("Folder");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
    }
};

PageFileDialog* makeFileDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode)
{
    static NameOnlyIconProvider iconProvider; // outlives every dialog, which does not own it
    auto* dialog = new PageFileDialog(parent);
    dialog->setIconProvider(&iconProvider);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(mode);
    // A typed name of a file that does not exist is accepted; the command reports it.
    dialog->setFileMode(QFileDialog::AnyFile);
    if (mode == QFileDialog::AcceptSave)
        dialog->setOption(QFileDialog::DontConfirmOverwrite); // asked about the final name instead
    return dialog;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quorvel  - Brindane"));
    setGeometry(159, 123, 619, 392);
    // Application-wide: the popup menus, prompts and message boxes are windows
    // of their own, which do not take a window's font.
    QFont controls(QStringLiteral("Arial"));
    controls.setPixelSize(11);
    QApplication::setFont(controls);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    re1_ = new EditorArea(client);
    re1_->setObjectName(QStringLiteral("re1"));
    re1_->setGeometry(0, 24, 1024, 678);
    area_ = std::make_unique<ScintillaEditingArea>(re1_);
    new LineNumberMargin(re1_);
    new TagCompletion(re1_);
    new CssColours(re1_);
    pageCheck_ = new PageCheck(re1_);
    problemList_ = new ProblemList(pageCheck_, re1_, client);
    fixMenu_ = new FixMenu(pageCheck_, re1_, [this](const std::function<void()>& body) { return runCommand(body); });
    // Undo of a new page or an open brings back the file's name with the text, redo takes it away again; a
    // replacement that keeps the file (a fix that makes the page UTF-8) keeps its name through both.
    connect(re1_, &EditorArea::pageReplaced, this,
            [this](bool undoable) { fileHistory_.replaced(pageFile_, undoable); });
    connect(re1_, &EditorArea::replacementUndone, this, [this] {
        if (const auto name = fileHistory_.undone(pageFile_))
            setPageFile(*name);
    });
    connect(re1_, &EditorArea::replacementRedone, this, [this] {
        if (const auto name = fileHistory_.redone(pageFile_))
            setPageFile(*name);
    });

    buildPopupMenus();
    buildTagBar();
    buildMainMenu();
    buildAddedKeys();

    // A page dropped on the window or on the page opens; dropped text is typed in.
    auto* drop = new FileDrop(this, [this](const QString& fileName) { openFromOutside(fileName); });
    drop->watch(this);
    drop->watch(re1_->viewport());
    launchBrowser_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    qApp->installEventFilter(this);
    re1_->setFocus();
}

TForm1::~TForm1() = default;

EditorArea* TForm1::re1() const { return re1_; }

QFileDialog* TForm1::od1() const { return const_cast<TForm1*>(this)->openDialog(); }

QFileDialog* TForm1::sd1() const { return const_cast<TForm1*>(this)->saveDialog(); }

PageFileDialog* TForm1::openDialog() { return fileDialog(od1_, "od1", false, od1Filter_); }

PageFileDialog* TForm1::saveDialog() { return fileDialog(sd1_, "sd1", true, sd1Filter_); }

PageFileDialog* TForm1::fileDialog(PageFileDialog*& dialog, const char* name, bool save, const std::string& filter)
{
    if (!dialog) {
        dialog = makeFileDialog(this, name, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        applyFilter(dialog, filter);
    }
    return dialog;
}

quorvel::EditingArea& TForm1::editingArea() { return *area_; }

void TForm1::buildTagBar()
{
    QWidget* client = centralWidget();
    for (const TagButton& entry : kTagBar) {
        auto* button = new TagBarButton(client);
        button->setObjectName(QString::fromLatin1(entry.name));
        button->setGeometry(entry.x, 0, entry.width, kTagBarHeight);
        if (entry.click) {
            button->setText(QString::fromLatin1(entry.caption));
            connect(button, &QPushButton::clicked, this, entry.click);
        } else if (entry.popup) {
            QMenu* menu = popup(entry.popup);
            button->setText(QString::fromLatin1(entry.caption));
            if (entry.rightClick)
                button->setContextMenu(menu);
            // At the button's lower-left corner, wherever the window is.
            connect(button, &QPushButton::clicked, this, [this, button, menu] {
                runCommand([&] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
            });
        } else {
            TagCommand command = tagCommand(entry.name);
            button->setText(command.caption);
            connect(button, &QPushButton::clicked, this, std::move(command.run));
        }
    }
    QWidget* previous = re1_;
    for (const char* name : kTabOrder) {
        auto* button = require<QPushButton>(client, name);
        setTabOrder(previous, button);
        previous = button;
    }
    // The list of problems after the tag bar.
    setTabOrder(previous, problemList_->rows());
}

void TForm1::buildMainMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    for (const Menu& entry : kMenus) {
        QMenu* menu = bar->addMenu(QString::fromLatin1(entry.caption));
        menu->setObjectName(QString::fromLatin1(entry.name));
    }
    for (const MenuItem& entry : kMainMenu) {
        auto* menu = require<QMenu>(bar, entry.menu);
        QAction* action = isSeparatorCaption(entry.caption) ? menu->addSeparator()
                                                            : menu->addAction(QString::fromLatin1(entry.caption));
        action->setObjectName(QString::fromLatin1(entry.name));
        if (entry.shortcut) {
            const QKeySequence keys(QString::fromLatin1(entry.shortcut), QKeySequence::PortableText);
            action->setShortcut(keys);
            // Application-wide, so the keys also work while the BODY dialog has the
            // focus; a modal dialog still blocks them, since it blocks this window.
            action->setShortcutContext(Qt::ApplicationShortcut);
            menuShortcuts_.push_back(keys);
        }
        // A checkable item's handler follows its check mark.
        action->setCheckable(entry.checkable);
        if (entry.click)
            connect(action, entry.checkable ? &QAction::toggled : &QAction::triggered, this, entry.click);
    }
    N15 = require<QAction>(bar, "N15");
}

void TForm1::buildPopupMenus()
{
    for (const char* name : kPopupMenus) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(name));
    }
    for (const PopupItem& entry : kPopupItems) {
        QMenu* menu = popup(entry.menu);
        QAction* action = nullptr;
        if (entry.separator) {
            action = menu->addSeparator();
        } else {
            TagCommand command = tagCommand(entry.name);
            action = menu->addAction(command.caption);
            connect(action, &QAction::triggered, this, std::move(command.run));
        }
        action->setObjectName(QString::fromLatin1(entry.name));
    }
    re1_->setContextMenu(popup("pm1"));
}

void TForm1::buildAddedKeys()
{
    for (const AddedKey& entry : kAddedKeys) {
        const QKeySequence keys(QString::fromLatin1(entry.keys), QKeySequence::PortableText);
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(entry.name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::ApplicationShortcut);
        addAction(action);
        menuShortcuts_.push_back(keys);
        connect(action, &QAction::triggered, this, entry.run);
    }
}

QMenu* TForm1::popup(const char* name) const { return require<QMenu>(this, name, Qt::FindDirectChildrenOnly); }

TForm1::TagCommand TForm1::tagCommand(std::string_view control)
{
    if (const quorvel::FixedTag* tag = quorvel::findFixedTag(control)) {
        return {fromUtf8(tag->caption),
                [this, tag] { runCommand([&] { quorvel::appendLine(editingArea(), tag->text); }); }};
    }
    if (const quorvel::PromptedTag* tag = quorvel::findPromptedTag(control))
        return {fromUtf8(tag->caption), [this, tag] { runCommand([&] { tag->run(editingArea(), *this); }); }};
    throw std::logic_error("no tag command for control " + std::string(control));
}

bool TForm1::runCommand(const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const std::bad_alloc&) {
        // A page too big for what memory is left must not take the program with it.
        showError("Not enough memory");
    } catch (const std::exception& error) {
        showError(error.what());
    }
    return false;
}

void TForm1::showError(std::string_view message)
{
    QWidget* active = QApplication::activeWindow();
    showErrorBox(active ? active : this, QString::fromLatin1(kApplicationTitle),
                 fromUtf8(quorvel::errorBoxText(message)));
}

// ---- Tag bar, BODY dialog -----------------------------------------------------------

void TForm1::Button2Click()
{
    runCommand([this] {
        quorvel::setCaret(editingArea(), quorvel::kBodyDialogCaret);
        if (f2_)
            f2_->showDialog();
    });
}

void TForm1::setBodyDialog(Tf2* f2)
{
    f2_ = f2;
    connect(f2_, &Tf2::bodyComposed, this, &TForm1::appendBody);
    f2_->setFieldRule([this](const QString& text) { return pageInput(text); });
}

void TForm1::appendBody(const std::string& tag)
{
    // On a failed append the dialog stays open with its fields as they were.
    if (runCommand([&] { quorvel::appendLine(editingArea(), tag); }))
        f2_->accept();
}

// ---- Find, replace, go to a line -----------------------------------------------------

FindDialog* TForm1::findDialog()
{
    if (!find_)
        find_ = new FindDialog(
            re1_, [this](const std::function<void()>& body) { return runCommand(body); }, this);
    return find_;
}

void TForm1::findText() { findDialog()->showFind(); }

void TForm1::replaceText() { findDialog()->showReplace(); }

void TForm1::findNext() { findDialog()->findNext(); }

void TForm1::findPrevious() { findDialog()->findPrevious(); }

void TForm1::goToLine()
{
    runCommand([this] { ::goToLine(this, re1_); });
}

// ---- File commands -------------------------------------------------------------------

bool TForm1::confirmReplace(const QString& fileName)
{
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kApplicationTitle),
                    QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(fileName),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("replaceQuestion"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TForm1::N5Click()
{
    runCommand([this] {
        // A change undo takes back, encoding and all (see replacePage).
        re1_->selectAll();
        re1_->replacePage({}, quorvel::PageEncoding::Windows1252);
        setPageFile({});
    });
}

void TForm1::N16Click()
{
    runCommand([this] {
        // Cancel leaves the page as it is.
        const std::optional<QString> name = openDialog()->choose(od1Name_);
        if (name)
            loadPage(*name);
    });
}

void TForm1::loadPage(const QString& fileName)
{
    quorvel::PageFile page = quorvel::openPageFile(fileNameBytes(fileName));
    re1_->replacePage(page);
    setPageFile(fileName);
}

void TForm1::openFromOutside(const QString& fileName)
{
    // As if confirmed in od1: the dialog offers the name next time, even when it failed.
    od1Name_ = absoluteFileName(fileName);
    runCommand([this] { loadPage(od1Name_); });
}

QByteArray TForm1::pageFileBytes() const
{
    const std::string bytes = quorvel::pageFileBytes(re1_->text(), re1_->encoding());
    return {bytes.data(), static_cast<qsizetype>(bytes.size())};
}

std::string TForm1::pageInput(const QString& text) const
{
    return re1_->input(text, EditorArea::InputGoes::AtEnd); // tags go after the end
}

void TForm1::N4Click()
{
    runCommand([this] {
        const std::optional<QString> name = saveDialog()->choose(sd1Name_);
        if (!name)
            return;
        // The question is about the file actually written: ".html" included,
        // and where the name is a link, the file it leads to.
        const std::string target = quorvel::saveFileName(fileNameBytes(*name));
        const std::string written = quorvel::saveTarget(target);
        const QString writtenName = fileNameFromBytes(written);
        if (fileExists(written) && !isFolder(writtenName) && !confirmReplace(fileNameForDisplay(writtenName)))
            return;
        quorvel::writePageFile(target, re1_->text(), re1_->encoding());
        setPageFile(fileNameFromBytes(target));
    });
}

// ---- View in the browser -------------------------------------------------------------

void TForm1::viewInBrowser()
{
    runCommand([this] {
        if (!preview_) {
            PreviewFactory make = previewFactory_;
            std::string why;
            if (!make && !(make = loadPreviewModule(previewModuleFolders(), &why)))
                throw quorvel::CommandError(std::string(kCannotStartPreview) + why);
            preview_ = make(
                [this] {
                    return Preview::Page{quorvel::pageFileBytes(re1_->text(), re1_->encoding()), re1_->encoding()};
                },
                [this] { return static_cast<std::size_t>(re1_->length()); }, this);
            preview_->setPageFile(fileNameBytes(pageFile_));
            connect(re1_, &QsciScintilla::textChanged, preview_, [preview = preview_] { preview->pageChanged(); });
            new PreviewCaret(re1_, this, preview_);
        }
        if (const std::string error = preview_->show(launchBrowser_); !error.empty())
            throw quorvel::CommandError(error);
    });
}

void TForm1::setPageFile(const QString& fileName)
{
    // The folder as the system finds it, links and ".." resolved.
    const QString folder = fileName.isEmpty() ? QString() : folderOf(fileName);
    pageFile_ = folder.isEmpty() ? QString() : folder + QLatin1Char('/') + fileName.section(QLatin1Char('/'), -1);
    pageCheck_->setFileName(fileNameBytes(fileName));
    if (preview_)
        preview_->setPageFile(fileNameBytes(pageFile_));
}

// ---- The page check ------------------------------------------------------------------

void TForm1::nextProblem() { pageCheck_->goToNext(); }

void TForm1::previousProblem() { pageCheck_->goToPrevious(); }

void TForm1::fixProblem() { fixMenu_->open(); }

void TForm1::N7Click()
{
    runCommand([this] { close(); });
}

// ---- Edit commands -------------------------------------------------------------------

void TForm1::N8Click()
{
    runCommand([this] { re1_->copy(); });
}

void TForm1::N21Click()
{
    runCommand([this] { re1_->undo(); });
}

void TForm1::N9Click()
{
    runCommand([this] { re1_->paste(); });
}

void TForm1::N13Click()
{
    runCommand([this] { re1_->cut(); });
}

void TForm1::N15Click()
{
    runCommand([this] { re1_->setWrapMode(N15->isChecked() ? QsciScintilla::WrapWord : QsciScintilla::WrapNone); });
}

void TForm1::N12Click()
{
    // Only a selection is deleted; Del with none does nothing.
    runCommand([this] { re1_->removeSelectedText(); });
}

void TForm1::N14Click()
{
    runCommand([this] {
        QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kApplicationTitle),
                        QStringLiteral("mal HTML editor     "), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("aboutBox"));
        box.setEscapeButton(QMessageBox::Ok);
        box.exec();
    });
}

// ---- Prompts -------------------------------------------------------------------------

std::string TForm1::ask(std::string_view caption, std::string_view prompt)
{
    const QString answer = TextPrompt::ask(this, fromUtf8(caption), fromUtf8(prompt));
    return pageInput(answer);
}

std::optional<std::string> TForm1::pickFile(std::string_view filter)
{
    setOpenFilter(filter);
    const std::optional<QString> name = openDialog()->choose(od1Name_);
    if (!name)
        return std::nullopt;
    // The name goes into the page, so it is page text like everything typed.
    return pageInput(*name);
}

void TForm1::setOpenFilter(std::string_view filter)
{
    od1Filter_ = filter;
    if (od1_)
        applyFilter(od1_, od1Filter_);
}

// ---- Activation and shortcuts --------------------------------------------------------

void TForm1::FormActivate()
{
    sd1Filter_ = quorvel::kHtmlFilter;
    if (sd1_)
        applyFilter(sd1_, sd1Filter_);
    setOpenFilter(quorvel::kHtmlFilter);
}

void TForm1::noteActivation(QWidget* window)
{
    if (window == this && (!activatedBefore_ || (f2_ && lastActiveWindow_ == f2_))) {
        activatedBefore_ = true;
        FormActivate();
    }
    lastActiveWindow_ = window;
}

bool TForm1::menuShortcut(const QKeyEvent* event) const
{
    const QKeySequence pressed(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
    return std::find(menuShortcuts_.begin(), menuShortcuts_.end(), pressed) != menuShortcuts_.end();
}

bool TForm1::actsForMainWindow(const QWidget* widget) const
{
    // This window, and the modeless windows it owns (the BODY dialog); not
    // modal dialogs or popup menus.
    const QWidget* window = widget->window();
    if (window != this && (window->isModal() || window->windowType() == Qt::Popup))
        return false;
    for (const QWidget* w = window; w; w = w->parentWidget()) {
        if (w == this)
            return true;
    }
    return false;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Line edits and Scintilla claim standard keys such as Del and Ctrl+C;
        // refusing their claim lets the menu's shortcut run instead.
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (find_ && find_->keepsKey(watched, key))
            break;
        if (widget && menuShortcut(key) && actsForMainWindow(widget)) {
            event->ignore();
            return true;
        }
        break;
    }
    case QEvent::WindowActivate:
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow())
            noteActivation(widget);
        break;
    default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}
