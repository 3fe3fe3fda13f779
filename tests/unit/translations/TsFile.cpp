// The .ts reader of the translation tests, on QXmlStreamReader.
#include "TsFile.h"

#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

namespace {
// Reads one <translation>: its type and whether it (or every plural form in it) has text.
void readTranslation(QXmlStreamReader& xml, TsMessage& message)
{
    // The attributes belong to the current start element, so they are read before the loop moves
    // on. A missing type gives an empty string.
    const QString type = xml.attributes().value(QStringLiteral("type")).toString();
    message.used = type != QStringLiteral("vanished") && type != QStringLiteral("obsolete");
    QString text;
    bool emptyForm = false;
    bool numerus = false;
    // On malformed input the return below leaves finished at false, while used is already set.
    while (xml.readNext() != QXmlStreamReader::EndElement || xml.name() != u"translation") {
        if (xml.hasError())
            return;
        if (xml.isStartElement() && xml.name() == u"numerusform") {
            numerus = true;
            // The || stops reading after the first empty form. The loop then walks over the later
            // forms itself, and their characters land in text, which a plural message ignores.
            emptyForm = emptyForm || xml.readElementText().trimmed().isEmpty();
        } else if (xml.isCharacters()) {
            text += xml.text();
        }
    }
    // The white space between plural forms also reaches text, so text counts only when there was
    // no numerusform.
    const bool hasText = numerus ? !emptyForm : !text.trimmed().isEmpty();
    message.finished = type.isEmpty() && hasText;
}

TsMessage readMessage(QXmlStreamReader& xml, const QString& context)
{
    TsMessage message;
    message.context = context;
    // Each branch must leave the reader on its child's end tag, or this loop would stop before the
    // message ends.
    while (xml.readNextStartElement()) {
        if (xml.name() == u"source")
            message.source = xml.readElementText();
        else if (xml.name() == u"translation")
            readTranslation(xml, message);
        else
            xml.skipCurrentElement();
    }
    return message;
}
} // namespace

TsFile readTsFile(const QString& path)
{
    TsFile result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = path + QStringLiteral(": ") + file.errorString();
        return result;
    }
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"name")
            context = xml.readElementText();
        else if (xml.name() == u"message")
            result.messages << readMessage(xml, context);
    }
    // Messages read before the error stay in the result beside it.
    if (xml.hasError())
        result.error = path + QStringLiteral(": ") + xml.errorString();
    return result;
}

QStringList unfinishedMessages(const TsFile& file)
{
    QStringList names;
    for (const TsMessage& m : file.messages) {
        if (!m.finished || !m.used)
            names << m.name();
    }
    return names;
}
