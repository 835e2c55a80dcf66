#pragma once
// The texts a task line is recognised by across edits: its verification and identity texts,
// their digests, how similar two of them are, and where its block of lines ends. Stateless;
// any thread.

#include <QHash>
#include <QString>
#include <QStringList>

#include "identity/taskblockextent.h"

namespace Quorrel {

class IdentityText final {
public:
    IdentityText() = delete;

    // The bigram profile of a text. Characters are grapheme clusters; keys are in NFC, so
    // canonically equivalent spellings count as the same bigram.
    struct Bigrams {
        // Each distinct two-character string and how often it occurs; for a one-character
        // text the single key is that character.
        QHash<QString, int> counts;
        // Characters - 1; 1 for one character; 0 for the empty text.
        int total = 0;

        bool operator==(const Bigrams &) const = default;
    };

    // The line's body with every run of white space made one space and the ends trimmed.
    static QString verificationText(const QString &text);
    // The text without dates, priority and recurrence, lower-cased, white space collapsed:
    // what stays the same when only a task's metadata changes.
    static QString identityNormalizedText(const QString &text);
    // The first 16 lower-case hex digits of SHA-256 over the text's UTF-8 bytes (not
    // normalised).
    static QString digest(const QString &text);
    // The same digest as a number, and back: what is kept for every task line of a vault
    // costs 8 bytes this way instead of a text of its own.
    static quint64 digestValue(const QString &text);
    static QString digestText(quint64 value);

    static Bigrams makeBigrams(const QString &text);
    // The Dice coefficient of two profiles, 0 to 1; 0 when either has no bigram.
    static double diceSimilarity(const Bigrams &first, const Bigrams &second);
    // Similar enough to carry an id over: equal texts when the shorter has at most 3
    // characters, else a coefficient of 0.85 below 12 characters and 0.6 from 12.
    static bool isFuzzyMatch(const QString &firstText, const QString &secondText,
        const Bigrams &firstProfile, const Bigrams &secondProfile);
    // The same test with the length (in characters) of the shorter text already known.
    static bool isFuzzyMatch(qsizetype shorterLength, const QString &firstText,
        const QString &secondText, const Bigrams &firstProfile, const Bigrams &secondProfile);

    // The line's text after its first "]" (the whole line without one), with spaces (only
    // U+0020) trimmed from both ends: a task line's raw text.
    static QString checkboxBody(const QString &line);
    // Leading spaces and tabs, each counting 1.
    static int leadingIndentWidth(const QString &line);
    // The task line at `index` with the deeper-indented lines after it, up to a blank line or
    // a line not indented deeper. An index outside the lines gives a block of that one index.
    static TaskBlockExtent blockExtent(const QStringList &lines, int index);
};

} // namespace Quorrel
