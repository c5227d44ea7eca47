/*
 * Converts between QString and single-byte Windows-1251 text by mapping each byte or UTF-16 unit
 * through the VartekCp1251 tables, one output unit per character. The QByteArray and std::string
 * encoders share one template, and the std::string decoder goes through the QByteArray one.
 */
#include "Ucp1251.h"

#include "Vartekcp1251.h"

namespace {

QChar ByteToChar(unsigned char b)
{
    return QChar(VartekCp1251::ToUnicode(b));
}

template <class Out>
void Encode(const QString& text, Out& out)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text.at(i).unicode();
        // A surrogate pair is one character outside the code page.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        // After a skipped pair only the high half reaches FromUnicode, so the pair yields one
        // byte.
        out.push_back(VartekCp1251::FromUnicode(c));
    }
}

}  // namespace

QString Cp1251ToQString(const QByteArray& bytes)
{
    QString s;
    s.reserve(bytes.size());
    for (char b : bytes)
        s.append(ByteToChar(static_cast<unsigned char>(b)));
    return s;
}

QString Cp1251ToQString(const std::string& bytes)
{
    return Cp1251ToQString(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QByteArray QStringToCp1251(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    Encode(text, out);
    return out;
}

std::string QStringToCp1251Std(const QString& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    Encode(text, out);
    return out;
}
