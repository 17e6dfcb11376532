#pragma once

#include <QString>

// The words of a Markdown reply as they should be heard: emphasis, heading,
// quote, list and table marks go; link targets, bare URLs, fenced code and
// code spans that are not plain words go; emoji and other pictographs go.
//
// Replies stream in, so this works on the whole text received so far and is
// stable under growth: what it returns for a text that is still growing is
// always the start of what it returns for any longer text. It holds back
// only what the next characters could still change (an open code span, a
// word that may turn into a link or URL, the start of a line that may be a
// marker); `isComplete` releases that too.
class SpeechText
{
public:
    static QString speakable(const QString &markdown, bool isComplete);
};
