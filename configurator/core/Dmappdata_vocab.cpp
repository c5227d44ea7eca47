// Codes to the Russian texts of grids, reports and messages; card number and
// interval text forms.
#include "Dmappdata.h"

#include "Uctlvocab.h"

#include "Sysutils.h"

#include <map>

namespace {

// Source texts; translated where they are shown (the language may change).
const std::map<int, const char*>& EventNames()
{
    // Event codes to source texts; codes 29 to 31 and 39 have no entry, so EventName gives an
    // empty text for them.
    static const std::map<int, const char*> names = {
        {0, QT_TRANSLATE_NOOP("TAppData", "Доступ предоставлен")},
        {1, QT_TRANSLATE_NOOP("TAppData", "Отказ дост.: общий код")},
        {2, QT_TRANSLATE_NOOP("TAppData", "Отказ дост.: уровень доступа")},
        {3, QT_TRANSLATE_NOOP("TAppData", "Отказ дост.: номер карты")},
        {4, QT_TRANSLATE_NOOP("TAppData", "Отказ дост.: ПИН")},
        {5, QT_TRANSLATE_NOOP("TAppData", "Отказ дост.: АПБ")},
        {6, QT_TRANSLATE_NOOP("TAppData", "Отказ дост.: срок действия")},
        {7, QT_TRANSLATE_NOOP("TAppData", "Отказ дост.: лимит использования")},
        {8, QT_TRANSLATE_NOOP("TAppData", "Отказ дост.: карта потеряна/украдена")},
        {9, QT_TRANSLATE_NOOP("TAppData", "Доступ под принуждением")},
        {10, QT_TRANSLATE_NOOP("TAppData", "Подбор кода")},
        {11, QT_TRANSLATE_NOOP("TAppData", "Тревога")},
        {12, QT_TRANSLATE_NOOP("TAppData", "Отмена тревоги")},
        {13, QT_TRANSLATE_NOOP("TAppData", "Включение реле")},
        {14, QT_TRANSLATE_NOOP("TAppData", "Выключение реле")},
        {15, QT_TRANSLATE_NOOP("TAppData", "Вскрытие шкафа")},
        {16, QT_TRANSLATE_NOOP("TAppData", "Закрытие шкафа")},
        {17, QT_TRANSLATE_NOOP("TAppData", "Сбой питания")},
        {18, QT_TRANSLATE_NOOP("TAppData", "Восстановление питания")},
        {19, QT_TRANSLATE_NOOP("TAppData", "Изменение режима считывателя")},
        {20, QT_TRANSLATE_NOOP("TAppData", "Взлом двери")},
        {21, QT_TRANSLATE_NOOP("TAppData", "Отмена взлома двери")},
        {22, QT_TRANSLATE_NOOP("TAppData", "Удержание двери открытой")},
        {23, QT_TRANSLATE_NOOP("TAppData", "Отмена удержания двери")},
        {24, QT_TRANSLATE_NOOP("TAppData", "Возврат из шлюза")},
        {25, QT_TRANSLATE_NOOP("TAppData", "Не закончен проход через шлюз")},
        {26, QT_TRANSLATE_NOOP("TAppData", "Выход по кнопке")},
        {27, QT_TRANSLATE_NOOP("TAppData", "Доступ по команде")},
        {28, QT_TRANSLATE_NOOP("TAppData", "Отказ дост.: под принуждением")},
        {32, QT_TRANSLATE_NOOP("TAppData", "Сброс АПБ")},
        {33, QT_TRANSLATE_NOOP("TAppData", "Активация временной зоны")},
        {34, QT_TRANSLATE_NOOP("TAppData", "Деактивация временной зоны")},
        {35, QT_TRANSLATE_NOOP("TAppData", "Проход не начат")},
        {36, QT_TRANSLATE_NOOP("TAppData", "Проход завершен")},
        {37, QT_TRANSLATE_NOOP("TAppData", "Ошибка флеш-памяти")},
        {38, QT_TRANSLATE_NOOP("TAppData", "Перезагрузка")},
        {40, QT_TRANSLATE_NOOP("TAppData", "Введена карта")},
        {41, QT_TRANSLATE_NOOP("TAppData", "Введена карта с чужим общим кодом")},
    };
    return names;
}

// The standard integer parse, also for the "x"/"X" prefix of hexadecimal.
bool ParseInt(const QString& text, int32_t& value)
{
    std::string s = text.toStdString();
    // Skips one sign, then turns a leading x or X into '$', the hex prefix handed to TryStrToInt:
    // "-x1F" becomes "-$1F".
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (i < s.size() && (s[i] == 'x' || s[i] == 'X'))
        s[i] = '$';
    return TryStrToInt(s, value);
}

}  // namespace

QString TAppData::TrimText(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    // Strips every character with a code up to and including space, control characters too, from
    // both ends; "\t 12\n" gives "12".
    while (b < e && text.at(b).unicode() <= ' ')
        ++b;
    while (e > b && text.at(e - 1).unicode() <= ' ')
        --e;
    return text.mid(b, e - b);
}

QString TAppData::CardNumToStr(int32_t card, int displayType)
{
    uint32_t bits = static_cast<uint32_t>(card);
    // 0 gives the signed decimal, 1 the high and low 16 bits as series,number, 2 hex; card 65546
    // gives "65546", "001,00010" and "0x0001000A". Other types give an empty text.
    switch (displayType) {
    case 0: return QString::number(card);
    case 1: return QString::asprintf("%03u,%05u", bits >> 16, bits & 0xFFFFu);
    case 2: return QString::asprintf("0x%08X", bits);
    default: return QString();
    }
}

int32_t TAppData::StrToCardNum(const QString& text)
{
    QString s = TrimText(text);
    // Blank text reads as card 0, while any text that fails to parse gives -1.
    if (s.isEmpty())
        return 0;
    int comma = s.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        int32_t series = 0;
        int32_t number = 0;
        // Both halves are trimmed, so "1 , 10" parses; each must lie in 0..65535, and 1,10 packs
        // to 65546.
        if (!ParseInt(TrimText(s.left(comma)), series) || !ParseInt(TrimText(s.mid(comma + 1)), number))
            return -1;
        if (series < 0 || series > 65535 || number < 0 || number > 65535)
            return -1;
        return static_cast<int32_t>((uint32_t(series) << 16) | uint32_t(number));
    }
    int32_t value = 0;
    if (!ParseInt(s, value))
        return -1;
    return value;
}

std::vector<TTzChoice> TAppData::FillTzCombo(bool withAny)
{
    std::vector<TTzChoice> items;
    // Room for the three named entries plus one per time zone.
    items.reserve(VRK_TIMEZONES + 3);
    if (withAny)
        items.push_back({tr("Любая"), TZ_ANY});
    items.push_back({tr("Никогда"), TZ_NEVER});
    items.push_back({tr("Всегда"), TZ_ALWAYS});
    for (int i = 0; i < VRK_TIMEZONES; ++i)
        items.push_back({QString::number(i + 1), i});
    return items;
}

int TAppData::SelectTzCombo(const std::vector<TTzChoice>& items, int value)
{
    // Returns the first item whose value matches, or -1 when none does, as for TZ_ANY in a list
    // built without it.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Value == value)
            return static_cast<int>(i);
    return -1;
}

QString TAppData::EventName(int code)
{
    auto it = EventNames().find(code);
    // The stored source text is translated on each call, so the current language is used.
    return it != EventNames().end() ? tr(it->second) : QString();
}

QString TAppData::EventSourceName(int code, int source)
{
    // Sources are shown from 1; the addition is done in 64 bits, so a source of INT_MAX does not
    // overflow.
    QString number = QString::number(qint64(source) + 1);
    // Codes are grouped by the kind of source they name; a code in none of the groups gets an
    // empty text.
    if ((code >= 0 && code <= 10) || (code >= 19 && code <= 28) || code == 35 || code == 36 || code == 40 || code == 41)
        return tr("Считыватель ") + number;
    if (code == 11 || code == 12)
        return tr("Доп.вход ") + number;
    if (code == 13 || code == 14)
        return tr("Доп.выход") + number;
    if (code == 33 || code == 34)
        return tr("Временная зона ") + number;
    // Controller-level codes carry no number.
    if ((code >= 15 && code <= 18) || code == 37 || code == 38)
        return tr("Контроллер");
    return QString();
}

QString TAppData::ActionName(int action)
{
    switch (action) {
    case 1: return tr("Выключить реле");
    case 2: return tr("Включить реле");
    case 3: return tr("Импульс");
    case 4: return tr("Изменить режим");
    case 5: return tr("Переместить всех абонентов");
    case 7: return tr("Предоставить доступ");
    default: return QString();
    }
}

QString TAppData::DeviceName(int action, int device)
{
    QString number = QString::number(qint64(device) + 1);
    // Actions 1 to 3 name an output and 4 and 7 a reader, numbered from 1; other actions have no
    // device.
    if (action >= 1 && action <= 3)
        return tr("Доп.выход ") + number;
    if (action == 4 || action == 7)
        return tr("Считыватель ") + number;
    return QString();
}



QString TAppData::ReaderModeName(int mode)
{
    return ReaderModeText(mode);
}

QString TAppData::ErrorText(int code)
{
    return VartekErrorText(code);
}

QString TAppData::ConTypeName(int conType)
{
    switch (conType) {
    case 1: return tr("Последовательное");
    case 2: return QStringLiteral("Ethernet (UDP)");
    default: return QString();
    }
}

QString TAppData::CellStatusName(int flags)
{
    // Without bit 1 there is no status text; bit 8 takes precedence over bit 2, so flags 11 give
    // the lost/stolen text and 3 the active one.
    if (!(flags & 1))
        return QString();
    if (flags & 8)
        return tr("Потеряна/украдена");
    if (flags & 2)
        return tr("Активна");
    return tr("Неактивна");
}

QString TAppData::DateName(TDateTime date, bool oneTime) const
{
    int year = 0;
    int month = 0;
    int day = 0;
    // A date that DecodeDate rejects with an exception gives an empty name.
    try {
        DecodeDate(date, year, month, day);
    } catch (const std::exception&) {
        return QString();
    }
    QString text = QString::number(day) + QLatin1Char(' ') + MonthNames.value(month - 1);
    // Only one-time dates carry the year.
    if (oneTime)
        text += tr(" %1 года").arg(year);
    return text;
}

QString TAppData::IntervalToStr(const TVrkInterval& interval)
{
    QString text;
    // Each byte in decimal, separated by commas, with no trailing comma.
    for (size_t i = 0; i < interval.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QString::number(interval[i]);
    }
    return text;
}

TVrkInterval TAppData::StrToInterval(const QString& text)
{
    TVrkInterval bytes{};
    // Empty text gives all zeros, which IntervalName shows as no interval.
    if (text.isEmpty())
        return bytes;
    QString rest = text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        QString part;
        // Every part but the last must end at a comma, or EConvertError is thrown; the last part
        // takes the rest of the text.
        if (i + 1 < bytes.size()) {
            int comma = rest.indexOf(QLatin1Char(','));
            if (comma < 0)
                throw EConvertError("Wrong interval: '" + text.toStdString() + "'");
            part = rest.left(comma);
            rest = rest.mid(comma + 1);
        } else {
            part = rest;
        }
        // StrToInt throws on a non-numeric part; the cast keeps only the low 8 bits, so 300
        // becomes 44.
        bytes[i] = static_cast<uint8_t>(StrToInt(part.toStdString()));
    }
    return bytes;
}

QString TAppData::IntervalName(const QString& text)
{
    TVrkInterval b{};
    try {
        b = StrToInterval(text);
    } catch (const std::exception&) {
        return QString();
    }
    // All-zero start and end mean no interval.
    if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0)
        return QString();
    // Hours above 23 or minutes above 59 give no name; "8,0,17,30" shows as "08:00 - 17:30".
    if (b[0] > 23 || b[1] > 59 || b[2] > 23 || b[3] > 59)
        return QString();
    return QString::asprintf("%02d:%02d - %02d:%02d", b[0], b[1], b[2], b[3]);
}
