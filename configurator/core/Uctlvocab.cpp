/*
 * Turns controller codes into interface texts and turns a directory record into an entry of the
 * controller list. The texts are Russian source strings that go through the installed translator
 * under the context "Uctlvocab", so they follow whatever SetInterfaceLanguage last installed. The
 * locale follows the same language flag.
 */
#include "Uctlvocab.h"

#include "Sysutils.h"
#include "Ulanguage.h"
#include "Ucp1251.h"
#include "Vartekconv.h"
#include "Varteklistitem.h"
#include <QCoreApplication>

QLocale InterfaceLocale()
{
    // English dates keep the day first and the 24-hour clock.
    return InterfaceIsRussian() ? QLocale(QLocale::Russian, QLocale::Russia)
                                : QLocale(QLocale::English, QLocale::UnitedKingdom);
}

QString VartekErrorText(int code)
{
    switch (code) {
    case -1: return QCoreApplication::translate("Uctlvocab", "Неверный протокола обмена! Возможно это MORVEL.");
    case 0: return QCoreApplication::translate("Uctlvocab", "Неверный код команды!");
    case 1: return QCoreApplication::translate("Uctlvocab", "Неверные данные!");
    case 2: return QCoreApplication::translate("Uctlvocab", "Неверный код авторизации!");
    case 3: return QCoreApplication::translate("Uctlvocab", "Недостаточно прав для выполнения команды!");
    // Codes outside -1..3 get a generic text here, while an unknown reader mode gets an empty
    // string.
    default: return QCoreApplication::translate("Uctlvocab", "Неизвестный код ошибки!");
    }
}

QString ReaderModeText(int mode)
{
    switch (mode) {
    case 1: return QCoreApplication::translate("Uctlvocab", "Карта");
    case 2: return QCoreApplication::translate("Uctlvocab", "Общий код");
    case 3: return QCoreApplication::translate("Uctlvocab", "Карта или ПИН");
    case 4: return QCoreApplication::translate("Uctlvocab", "Карта и ПИН");
    case 5: return QCoreApplication::translate("Uctlvocab", "ПИН");
    case 6: return QCoreApplication::translate("Uctlvocab", "Разблокирован");
    case 7: return QCoreApplication::translate("Uctlvocab", "Заблокирован");
    case 8: return QCoreApplication::translate("Uctlvocab", "Чтение карты");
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
        // Every other connection type keeps a plain number in Addr. After trimming it becomes the
        // bus and host stays empty; text that is no number makes StrToInt raise.
        bus = StrToInt(Trim(addr));
    }
    auto item = std::make_unique<TVartekListItem>(rec.Id, bus, rec.Port, rec.ConType, host);
    // The auth code goes to CP1251 bytes, the same conversion as the address.
    item->Auth = QStringToCp1251Std(rec.AuthCode);
    return item;
}
