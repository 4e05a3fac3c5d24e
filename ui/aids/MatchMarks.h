// The marks of the find dialog's matches in view on re1.
#pragma once

#include "core/search.h"

#include <QByteArray>
#include <QObject>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class EditorArea;

// Marks every match in view of what its owner asks for, and follows scrolling and every change of the text.
// Marking changes nothing Scintilla reports as a scroll or an edit, so it never feeds itself.
class MatchMarks final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MatchMarks)

public:
    struct Wanted {
        QByteArray pattern; // UTF-8, not empty
        quorvel::SearchOptions options;
    };
    // wanted says what to mark now, or nothing (the dialog hidden, nothing to find).
    MatchMarks(EditorArea* area, std::function<std::optional<Wanted>()> wanted, QObject* parent);

    int indicator() const { return indicator_; }
    // Marks what is wanted now in view, or takes every mark away.
    void update();

private:
    void clear();
    // The search that marks, compiled again only when its text or options change: marks are made at every
    // key. Null for a bad expression.
    const quorvel::Search* search(const Wanted& wanted);
    // The bytes of lines first to last that are in view: whole lines with their line breaks, and of a long
    // line the part shown, merged where they touch; never empty.
    std::vector<quorvel::TextRange> shownParts(int first, int last) const;
    // The runs of marks that start in [from, to).
    std::vector<quorvel::TextRange> markedRuns(std::size_t from, std::size_t to) const;

    EditorArea* area_;
    std::function<std::optional<Wanted>()> wanted_;
    int indicator_;
    bool textChanged_ = false; // since the marks were last made
    QByteArray pattern_;
    quorvel::SearchOptions options_;
    std::optional<quorvel::Search> search_;
    bool searchMade_ = false; // for pattern_ and options_
};
