// Codes to the Russian texts of grids, reports and messages; card number and
// interval text forms.
#include "Dmappdata.h"

#include "Uctlvocab.h"

#include "Sysutils.h"

#include <map>

namespace {

const std::map<int, QString>& EventNames()
{
    static const std::map<int, QString> names = {
        {0, QStringLiteral("Доступ предоставлен")},
        {1, QStringLiteral("Отказ дост.: общий код")},
        {2, QStringLiteral("Отказ дост.: уровень доступа")},
        {3, QStringLiteral("Отказ дост.: номер карты")},
        {4, QStringLiteral("Отказ дост.: ПИН")},
        {5, QStringLiteral("Отказ дост.: АПБ")},
        {6, QStringLiteral("Отказ дост.: срок действия")},
        {7, QStringLiteral("Отказ дост.: лимит использования")},
        {8, QStringLiteral("Отказ дост.: карта потеряна/украдена")},
        {9, QStringLiteral("Доступ под принуждением")},
        {10, QStringLiteral("Подбор кода")},
        {11, QStringLiteral("Тревога")},
        {12, QStringLiteral("Отмена тревоги")},
        {13, QStringLiteral("Включение реле")},
        {14, QStringLiteral("Выключение реле")},
        {15, QStringLiteral("Вскрытие шкафа")},
        {16, QStringLiteral("Закрытие шкафа")},
        {17, QStringLiteral("Сбой питания")},
        {18, QStringLiteral("Восстановление питания")},
        {19, QStringLiteral("Изменение режима считывателя")},
        {20, QStringLiteral("Взлом двери")},
        {21, QStringLiteral("Отмена взлома двери")},
        {22, QStringLiteral("Удержание двери открытой")},
        {23, QStringLiteral("Отмена удержания двери")},
        {24, QStringLiteral("Возврат из шлюза")},
        {25, QStringLiteral("Не закончен проход через шлюз")},
        {26, QStringLiteral("Выход по кнопке")},
        {27, QStringLiteral("Доступ по команде")},
        {28, QStringLiteral("Отказ дост.: под принуждением")},
        {32, QStringLiteral("Сброс АПБ")},
        {33, QStringLiteral("Активация временной зоны")},
        {34, QStringLiteral("Деактивация временной зоны")},
        {35, QStringLiteral("Проход не начат")},
        {36, QStringLiteral("Проход завершен")},
        {37, QStringLiteral("Ошибка флеш-памяти")},
        {38, QStringLiteral("Перезагрузка")},
        {40, QStringLiteral("Введена карта")},
        {41, QStringLiteral("Введена карта с чужим общим кодом")},
    };
    return names;
}

// The standard integer parse, also for the "x"/"X" prefix of hexadecimal.
bool ParseInt(const QString& text, int32_t& value)
{
    std::string s = text.toStdString();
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
    while (b < e && text.at(b).unicode() <= ' ')
        ++b;
    while (e > b && text.at(e - 1).unicode() <= ' ')
        --e;
    return text.mid(b, e - b);
}

QString TAppData::CardNumToStr(int32_t card, int displayType)
{
    uint32_t bits = static_cast<uint32_t>(card);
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
    if (s.isEmpty())
        return 0;
    int comma = s.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        int32_t series = 0;
        int32_t number = 0;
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
    items.reserve(VRK_TIMEZONES + 3);
    if (withAny)
        items.push_back({QStringLiteral("Любая"), TZ_ANY});
    items.push_back({QStringLiteral("Никогда"), TZ_NEVER});
    items.push_back({QStringLiteral("Всегда"), TZ_ALWAYS});
    for (int i = 0; i < VRK_TIMEZONES; ++i)
        items.push_back({QString::number(i + 1), i});
    return items;
}

int TAppData::SelectTzCombo(const std::vector<TTzChoice>& items, int value)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Value == value)
            return static_cast<int>(i);
    return -1;
}

QString TAppData::EventName(int code)
{
    auto it = EventNames().find(code);
    return it != EventNames().end() ? it->second : QString();
}

QString TAppData::EventSourceName(int code, int source)
{
    QString number = QString::number(qint64(source) + 1);
    if ((code >= 0 && code <= 10) || (code >= 19 && code <= 28) || code == 35 || code == 36 || code == 40 || code == 41)
        return QStringLiteral("Считыватель ") + number;
    if (code == 11 || code == 12)
        return QStringLiteral("Доп.вход ") + number;
    if (code == 13 || code == 14)
        return QStringLiteral("Доп.выход") + number;
    if (code == 33 || code == 34)
        return QStringLiteral("Временная зона ") + number;
    if ((code >= 15 && code <= 18) || code == 37 || code == 38)
        return QStringLiteral("Контроллер");
    return QString();
}

QString TAppData::ActionName(int action)
{
    switch (action) {
    case 1: return QStringLiteral("Выключить реле");
    case 2: return QStringLiteral("Включить реле");
    case 3: return QStringLiteral("Импульс");
    case 4: return QStringLiteral("Изменить режим");
    case 5: return QStringLiteral("Переместить всех абонентов");
    case 7: return QStringLiteral("Предоставить доступ");
    default: return QString();
    }
}

QString TAppData::DeviceName(int action, int device)
{
    QString number = QString::number(qint64(device) + 1);
    if (action >= 1 && action <= 3)
        return QStringLiteral("Доп.выход ") + number;
    if (action == 4 || action == 7)
        return QStringLiteral("Считыватель ") + number;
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
    case 1: return QStringLiteral("Последовательное");
    case 2: return QStringLiteral("Ethernet (UDP)");
    default: return QString();
    }
}

QString TAppData::CellStatusName(int flags)
{
    if (!(flags & 1))
        return QString();
    if (flags & 8)
        return QStringLiteral("Потеряна/украдена");
    if (flags & 2)
        return QStringLiteral("Активна");
    return QStringLiteral("Неактивна");
}

QString TAppData::DateName(TDateTime date, bool oneTime) const
{
    int year = 0;
    int month = 0;
    int day = 0;
    try {
        DecodeDate(date, year, month, day);
    } catch (const std::exception&) {
        return QString();
    }
    QString text = QString::number(day) + QLatin1Char(' ') + MonthNames.value(month - 1);
    if (oneTime)
        text += QLatin1Char(' ') + QString::number(year) + QStringLiteral(" года");
    return text;
}

QString TAppData::IntervalToStr(const TVrkInterval& interval)
{
    QString text;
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
    if (text.isEmpty())
        return bytes;
    QString rest = text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        QString part;
        if (i + 1 < bytes.size()) {
            int comma = rest.indexOf(QLatin1Char(','));
            if (comma < 0)
                throw EConvertError("Wrong interval: '" + text.toStdString() + "'");
            part = rest.left(comma);
            rest = rest.mid(comma + 1);
        } else {
            part = rest;
        }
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
    if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0)
        return QString();
    if (b[0] > 23 || b[1] > 59 || b[2] > 23 || b[3] > 59)
        return QString();
    return QString::asprintf("%02d:%02d - %02d:%02d", b[0], b[1], b[2], b[3]);
}
