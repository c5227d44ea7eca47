#include "Uctlvocab.h"

#include "Sysutils.h"
#include "Ulanguage.h"
#include "Ucp1251.h"
#include "Vartekconv.h"
#include "Varteklistitem.h"

QLocale InterfaceLocale()
{
    // English dates keep the day first and the 24-hour clock.
    return InterfaceIsRussian() ? QLocale(QLocale::Russian, QLocale::Russia)
                                : QLocale(QLocale::English, QLocale::UnitedKingdom);
}

QString VartekErrorText(int code)
{
    switch (code) {
    case -1: return QStringLiteral("Неверный протокола обмена! Возможно это MORVEL.");
    case 0: return QStringLiteral("Неверный код команды!");
    case 1: return QStringLiteral("Неверные данные!");
    case 2: return QStringLiteral("Неверный код авторизации!");
    case 3: return QStringLiteral("Недостаточно прав для выполнения команды!");
    default: return QStringLiteral("Неизвестный код ошибки!");
    }
}

QString ReaderModeText(int mode)
{
    switch (mode) {
    case 1: return QStringLiteral("Карта");
    case 2: return QStringLiteral("Общий код");
    case 3: return QStringLiteral("Карта или ПИН");
    case 4: return QStringLiteral("Карта и ПИН");
    case 5: return QStringLiteral("ПИН");
    case 6: return QStringLiteral("Разблокирован");
    case 7: return QStringLiteral("Заблокирован");
    case 8: return QStringLiteral("Чтение карты");
    default: return QString();
    }
}

std::unique_ptr<TVartekListItem> MakeVartekListItem(const TVartekRec& rec)
{
    std::string addr = QStringToCp1251Std(rec.Addr);
    int bus = 0;
    std::string host;
    if (rec.ConType == VartekConType::Udp) {
        uint32_t ip = StrToIp(addr);
        bus = static_cast<int>((ip >> 24) & 0xFF);  // last octet of the dotted text
        host = addr;
    } else {
        bus = StrToInt(Trim(addr));
    }
    auto item = std::make_unique<TVartekListItem>(rec.Id, bus, rec.Port, rec.ConType, host);
    item->Auth = QStringToCp1251Std(rec.AuthCode);
    return item;
}
