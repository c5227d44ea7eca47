<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>AddCardOptForm</name>
    <message>
        <source>Параметры</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>    Параметры карточек</source>
        <translation>    Card options</translation>
    </message>
    <message>
        <source>Флаги:</source>
        <translation>Flags:</translation>
    </message>
    <message>
        <source>Контролировать АПБ</source>
        <translation>Anti-passback</translation>
    </message>
    <message>
        <source>Посетитель</source>
        <translation>Visitor</translation>
    </message>
    <message>
        <source>Дата активации:</source>
        <translation>Valid from:</translation>
    </message>
    <message>
        <source>Дата деактивации:</source>
        <translation>Valid until:</translation>
    </message>
    <message>
        <source>Временные зоны (сч. 1 и 2):</source>
        <translation>Time zones (readers 1 and 2):</translation>
    </message>
    <message>
        <source>Временные зоны (сч. 3 и 4):</source>
        <translation>Time zones (readers 3 and 4):</translation>
    </message>
    <message>
        <source>Лимит использования:</source>
        <translation>Use limit:</translation>
    </message>
    <message>
        <source>Принять</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>EventFilterForm</name>
    <message>
        <source>Фильтр</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>    Фильтр журнала событий</source>
        <translation>    Event log filter</translation>
    </message>
    <message>
        <source> Дата и время: </source>
        <translation> Date and time: </translation>
    </message>
    <message>
        <source>Диапазон:</source>
        <translation>Range:</translation>
    </message>
    <message>
        <source>Любая дата и время</source>
        <translation>Any date and time</translation>
    </message>
    <message>
        <source>Сегодня</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>Вчера</source>
        <translation>Yesterday</translation>
    </message>
    <message>
        <source>Последние сутки</source>
        <translation>Last 24 hours</translation>
    </message>
    <message>
        <source>Текущий месяц</source>
        <translation>This month</translation>
    </message>
    <message>
        <source>Указанная дата и время</source>
        <translation>Date and time range</translation>
    </message>
    <message>
        <source>Начало</source>
        <translation>From</translation>
    </message>
    <message>
        <source>Окончание</source>
        <translation>To</translation>
    </message>
    <message>
        <source> Карта / устройство: </source>
        <translation> Card / device: </translation>
    </message>
    <message>
        <source>Карта:</source>
        <translation>Card:</translation>
    </message>
    <message>
        <source>Устройство:</source>
        <translation>Device:</translation>
    </message>
    <message>
        <source>Любое</source>
        <translation>Any</translation>
    </message>
    <message>
        <source>Устройство 1</source>
        <translation>Device 1</translation>
    </message>
    <message>
        <source>Устройство 2</source>
        <translation>Device 2</translation>
    </message>
    <message>
        <source>Устройство 3</source>
        <translation>Device 3</translation>
    </message>
    <message>
        <source>Устройство 4</source>
        <translation>Device 4</translation>
    </message>
    <message>
        <source> События: </source>
        <translation> Events: </translation>
    </message>
    <message>
        <source>Выделить все</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Очистить все</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>Сбросить фильтр</source>
        <translation>Reset filter</translation>
    </message>
    <message>
        <source>Принять</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Faddholidays</name>
    <message>
        <source>1, 2, 3, 4 и 5 января - Новый год</source>
        <translation>January 1-5 - New Year holidays</translation>
    </message>
    <message>
        <source>7 января - Рождество Христово</source>
        <translation>January 7 - Orthodox Christmas</translation>
    </message>
    <message>
        <source>23 февраля - День защитника Отечества</source>
        <translation>February 23 - Defender of the Fatherland Day</translation>
    </message>
    <message>
        <source>8 марта - Международный женский день</source>
        <translation>March 8 - International Women&apos;s Day</translation>
    </message>
    <message>
        <source>1 мая - Праздник Весны и Труда</source>
        <translation>May 1 - Spring and Labour Day</translation>
    </message>
    <message>
        <source>9 мая - День Победы</source>
        <translation>May 9 - Victory Day</translation>
    </message>
    <message>
        <source>12 июня - День России</source>
        <translation>June 12 - Russia Day</translation>
    </message>
    <message>
        <source>4 ноября - День народного единства</source>
        <translation>November 4 - Unity Day</translation>
    </message>
    <message>
        <source>Добавить праздники</source>
        <translation>Add holidays</translation>
    </message>
    <message>
        <source>    Ежегодные праздники</source>
        <translation>    Annual holidays</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
</context>
<context>
    <name>Fauths</name>
    <message>
        <source>Не активна</source>
        <translation>Inactive</translation>
    </message>
    <message>
        <source>Пользователь</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Опытный пользователь</source>
        <translation>Power user</translation>
    </message>
    <message>
        <source>Администратор</source>
        <translation>Administrator</translation>
    </message>
    <message>
        <source>Контроллер</source>
        <translation>Controller</translation>
    </message>
    <message>
        <source>Конфигуратор VARTEK Easy - Параметры авторизации</source>
        <translation>VARTEK Easy Configurator - Authorization</translation>
    </message>
    <message>
        <source>  Параметры авторизации</source>
        <translation>  Authorization</translation>
    </message>
</context>
<context>
    <name>Fcomm</name>
    <message>
        <source>Контроллер </source>
        <translation>Controller </translation>
    </message>
</context>
<context>
    <name>Fholidayedit</name>
    <message>
        <source>Редактирование</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>    Параметры праздника</source>
        <translation>    Holiday</translation>
    </message>
    <message>
        <source>Ежегодный</source>
        <translation>Annual</translation>
    </message>
    <message>
        <source>Однократный</source>
        <translation>One-time</translation>
    </message>
    <message>
        <source>Тип 1</source>
        <translation>Type 1</translation>
    </message>
    <message>
        <source>Тип 2</source>
        <translation>Type 2</translation>
    </message>
</context>
<context>
    <name>Fholidays</name>
    <message>
        <source>Конфигуратор VARTEK Easy - Праздники</source>
        <translation>VARTEK Easy Configurator - Holidays</translation>
    </message>
    <message>
        <source>  Праздники</source>
        <translation>  Holidays</translation>
    </message>
    <message>
        <source>Добавить ежегодные праздники</source>
        <translation>Add annual holidays</translation>
    </message>
</context>
<context>
    <name>Flinkedit</name>
    <message>
        <source>Контроллер</source>
        <translation>Controller</translation>
    </message>
    <message>
        <source>Временная зона</source>
        <translation>Time zone</translation>
    </message>
    <message>
        <source>Считыватель</source>
        <translation>Reader</translation>
    </message>
    <message>
        <source>Дополнительный вход</source>
        <translation>Auxiliary input</translation>
    </message>
    <message>
        <source>Выключить реле</source>
        <translation>Relay off</translation>
    </message>
    <message>
        <source>Включить реле</source>
        <translation>Relay on</translation>
    </message>
    <message>
        <source>Импульс реле</source>
        <translation>Relay pulse</translation>
    </message>
    <message>
        <source>Изменить режим считывателя</source>
        <translation>Change reader mode</translation>
    </message>
    <message>
        <source>Переместить всех абонентов в зону</source>
        <translation>Move all cardholders to zone</translation>
    </message>
    <message>
        <source>Предоставить доступ</source>
        <translation>Grant access</translation>
    </message>
    <message>
        <source>Карта</source>
        <translation>Card</translation>
    </message>
    <message>
        <source>Общий код</source>
        <translation>Facility code</translation>
    </message>
    <message>
        <source>Карта или ПИН</source>
        <translation>Card or PIN</translation>
    </message>
    <message>
        <source>Карта и ПИН</source>
        <translation>Card and PIN</translation>
    </message>
    <message>
        <source>ПИН</source>
        <translation>PIN</translation>
    </message>
    <message>
        <source>Разблокирован</source>
        <translation>Unlocked</translation>
    </message>
    <message>
        <source>Заблокирован</source>
        <translation>Locked</translation>
    </message>
    <message>
        <source>Чтение карт</source>
        <translation>Card enrolment</translation>
    </message>
    <message>
        <source>Любой абонент</source>
        <translation>Any cardholder</translation>
    </message>
    <message>
        <source>Только сотрудники</source>
        <translation>Employees only</translation>
    </message>
    <message>
        <source>Только посетители</source>
        <translation>Visitors only</translation>
    </message>
    <message>
        <source>Тревога</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>Сброс тревоги</source>
        <translation>Alarm reset</translation>
    </message>
    <message>
        <source>Включение реле</source>
        <translation>Relay on</translation>
    </message>
    <message>
        <source>Выключение реле</source>
        <translation>Relay off</translation>
    </message>
    <message>
        <source>Редактирование</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>    Параметры связи событий</source>
        <translation>    Event link</translation>
    </message>
</context>
<context>
    <name>Flinks</name>
    <message>
        <source>Конфигуратор VARTEK Easy - Связи событий</source>
        <translation>VARTEK Easy Configurator - Event links</translation>
    </message>
    <message>
        <source>  Связи событий</source>
        <translation>  Event links</translation>
    </message>
</context>
<context>
    <name>Fmain</name>
    <message>
        <source>Конфигурация контроллера (*.vrk)</source>
        <translation>Controller configuration (*.vrk)</translation>
    </message>
    <message>
        <source>Конфигурация контроллера была изменена.
Сохранить изменения?</source>
        <translation>The controller configuration has been changed.
Save the changes?</translation>
    </message>
    <message>
        <source>Завершить приложение?</source>
        <translation>Quit the program?</translation>
    </message>
</context>
<context>
    <name>Fmultiholidays</name>
    <message>
        <source>Изменить выбранное</source>
        <translation>Change selected</translation>
    </message>
    <message>
        <source>    Редактирование выбранных праздников</source>
        <translation>    Edit the selected holidays</translation>
    </message>
    <message>
        <source>Без изменений</source>
        <translation>No change</translation>
    </message>
    <message>
        <source>Запретить</source>
        <translation>Deny</translation>
    </message>
    <message>
        <source>Ежегодный</source>
        <translation>Annual</translation>
    </message>
    <message>
        <source>Однократный</source>
        <translation>One-time</translation>
    </message>
    <message>
        <source>Тип 1</source>
        <translation>Type 1</translation>
    </message>
    <message>
        <source>Тип 2</source>
        <translation>Type 2</translation>
    </message>
</context>
<context>
    <name>Fnetcfg</name>
    <message>
        <source>Конфигуратор VARTEK Easy - Сетевые настройки</source>
        <translation>VARTEK Easy Configurator - Network settings</translation>
    </message>
    <message>
        <source>  Сетевые настройки</source>
        <translation>  Network settings</translation>
    </message>
</context>
<context>
    <name>Freaders</name>
    <message>
        <source>Считыватель без клавиатуры</source>
        <translation>Reader without keypad</translation>
    </message>
    <message>
        <source>Клавиатура</source>
        <translation>Keypad</translation>
    </message>
    <message>
        <source>Считыватель с клавиатурой</source>
        <translation>Reader with keypad</translation>
    </message>
    <message>
        <source>Считыватель Dallas Touch Memory</source>
        <translation>Dallas Touch Memory reader</translation>
    </message>
    <message>
        <source>Считыватель Цифрал DC-2000A</source>
        <translation>Cyfral DC-2000A reader</translation>
    </message>
    <message>
        <source>Дверь/считыватель/кнопка</source>
        <translation>Door/reader/button</translation>
    </message>
    <message>
        <source>Дверь/2 считывателя</source>
        <translation>Door/2 readers</translation>
    </message>
    <message>
        <source>Турникет/считыватель/кнопка</source>
        <translation>Turnstile/reader/button</translation>
    </message>
    <message>
        <source>Турникет/2 считывателя</source>
        <translation>Turnstile/2 readers</translation>
    </message>
    <message>
        <source>Тамбур/2 считывателя/2кнопки</source>
        <translation>Vestibule/2 readers/2 buttons</translation>
    </message>
    <message>
        <source>Шлюз/2 считывателя</source>
        <translation>Mantrap/2 readers</translation>
    </message>
    <message>
        <source>Шлюз/2 считывателя/клавиатура</source>
        <translation>Mantrap/2 readers/keypad</translation>
    </message>
    <message>
        <source>Изменять счетчик использования карты</source>
        <translation>Count card uses</translation>
    </message>
    <message>
        <source>Использовать дверной контакт</source>
        <translation>Use door contact</translation>
    </message>
    <message>
        <source>Контролировать АПБ</source>
        <translation>Anti-passback</translation>
    </message>
    <message>
        <source>Эл. магнитный замок</source>
        <translation>Electromagnetic lock</translation>
    </message>
    <message>
        <source>Маскировать удержание двери</source>
        <translation>Mask door held open</translation>
    </message>
    <message>
        <source>Маскировать взлом двери</source>
        <translation>Mask door forced</translation>
    </message>
    <message>
        <source>Н/З контакт датчика двери</source>
        <translation>N/C door contact</translation>
    </message>
    <message>
        <source>Н/З контакт кнопки выход</source>
        <translation>N/C exit button</translation>
    </message>
    <message>
        <source>Подтверждение при отказе в доступе</source>
        <translation>Confirm on access denied</translation>
    </message>
    <message>
        <source>Подтверждение при предоставлении</source>
        <translation>Confirm on access granted</translation>
    </message>
    <message>
        <source>Регистрация карточек при проходе</source>
        <translation>Log cards on passage</translation>
    </message>
    <message>
        <source>Регистрация карточек при взломе двери</source>
        <translation>Log cards on door forced</translation>
    </message>
    <message>
        <source>Конфигуратор MORVEL - Считыватели</source>
        <translation>MORVEL Configurator - Readers</translation>
    </message>
    <message>
        <source>  Считыватели</source>
        <translation>  Readers</translation>
    </message>
</context>
<context>
    <name>Ftimezones</name>
    <message>
        <source>Конфигуратор VARTEK Easy -  Временные зоны</source>
        <translation>VARTEK Easy Configurator -  Time zones</translation>
    </message>
    <message>
        <source>  Временные зоны</source>
        <translation>  Time zones</translation>
    </message>
</context>
<context>
    <name>Ftzedit</name>
    <message>
        <source>Редактирование</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>    Параметры временной зоны</source>
        <translation>    Time zone</translation>
    </message>
</context>
<context>
    <name>Fvartekcfg</name>
    <message>
        <source>Н/Р</source>
        <translation>N/O</translation>
    </message>
    <message>
        <source>Н/З</source>
        <translation>N/C</translation>
    </message>
    <message>
        <source>Конфигуратор VARTEK Easy - Параметры контроллера</source>
        <translation>VARTEK Easy Configurator - Controller parameters</translation>
    </message>
    <message>
        <source>  Параметры контроллера</source>
        <translation>  Controller parameters</translation>
    </message>
</context>
<context>
    <name>Fvartekevents</name>
    <message>
        <source>    Журнал событий контроллера - </source>
        <translation>    Controller event log - </translation>
    </message>
</context>
<context>
    <name>Fvarteksearch</name>
    <message>
        <source>MAC-адрес</source>
        <translation>MAC address</translation>
    </message>
    <message>
        <source>IP-адрес</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>Порт</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Тип контроллера</source>
        <translation>Controller type</translation>
    </message>
    <message>
        <source>%1 Адрес %2, порт %3. Найдено контроллеров: %4</source>
        <translation>%1 Address %2, port %3. Controllers found: %4</translation>
    </message>
    <message>
        <source>Идет поиск контроллеров...</source>
        <translation>Searching for controllers...</translation>
    </message>
    <message>
        <source>Поиск остановлен.</source>
        <translation>Search stopped.</translation>
    </message>
</context>
<context>
    <name>RdrModeForm</name>
    <message>
        <source>Режимы считывателей</source>
        <translation>Reader modes</translation>
    </message>
    <message>
        <source>    Установка режимов считывателей</source>
        <translation>    Set reader modes</translation>
    </message>
    <message>
        <source>Контроллер:</source>
        <translation>Controller:</translation>
    </message>
    <message>
        <source>Текущий режим:</source>
        <translation>Current mode:</translation>
    </message>
    <message>
        <source>Целевой режим:</source>
        <translation>New mode:</translation>
    </message>
    <message>
        <source>Считыватель 1:</source>
        <translation>Reader 1:</translation>
    </message>
    <message>
        <source>Без изменения</source>
        <translation>No change</translation>
    </message>
    <message>
        <source>Карта</source>
        <translation>Card</translation>
    </message>
    <message>
        <source>Общий код</source>
        <translation>Facility code</translation>
    </message>
    <message>
        <source>Карта или ПИН</source>
        <translation>Card or PIN</translation>
    </message>
    <message>
        <source>Карта и ПИН</source>
        <translation>Card and PIN</translation>
    </message>
    <message>
        <source>ПИН</source>
        <translation>PIN</translation>
    </message>
    <message>
        <source>Разблокирован</source>
        <translation>Unlocked</translation>
    </message>
    <message>
        <source>Заблокирован</source>
        <translation>Locked</translation>
    </message>
    <message>
        <source>Чтение карты</source>
        <translation>Card enrolment</translation>
    </message>
    <message>
        <source>Считыватель 2:</source>
        <translation>Reader 2:</translation>
    </message>
    <message>
        <source>Считыватель 3:</source>
        <translation>Reader 3:</translation>
    </message>
    <message>
        <source>Считыватель 4:</source>
        <translation>Reader 4:</translation>
    </message>
    <message>
        <source>Установить</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>ReadCardsForm</name>
    <message>
        <source>Чтение карт</source>
        <translation>Card enrolment</translation>
    </message>
    <message>
        <source>    Ввод и добавление карточек с использованием считывателя</source>
        <translation>    Enrol and add cards at a reader</translation>
    </message>
    <message>
        <source>Контроллер:</source>
        <translation>Controller:</translation>
    </message>
    <message>
        <source>Параметры</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>ReadUSBForm</name>
    <message>
        <source>Чтение карт</source>
        <translation>Card enrolment</translation>
    </message>
    <message>
        <source>    Ввод и добавление карточек с USB считывателя</source>
        <translation>    Enrol and add cards from a USB reader</translation>
    </message>
    <message>
        <source>Номер карты:</source>
        <translation>Card number:</translation>
    </message>
    <message>
        <source>Параметры</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>RestartForm</name>
    <message>
        <source>Рестарт</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>    Рестарт контроллера</source>
        <translation>    Restart the controller</translation>
    </message>
    <message>
        <source>Контроллер:</source>
        <translation>Controller:</translation>
    </message>
    <message>
        <source> Тип рестарта: </source>
        <translation> Restart type: </translation>
    </message>
    <message>
        <source>Без сброса конфигурации</source>
        <translation>Keep the configuration</translation>
    </message>
    <message>
        <source>Со сбросом конфигурации</source>
        <translation>Reset the configuration</translation>
    </message>
    <message>
        <source>Со сбросом конфигурации и параметров авторизации</source>
        <translation>Reset the configuration and authorization</translation>
    </message>
    <message>
        <source>Со сбросом конфигурации, параметров авторизации и коммуникационных параметров</source>
        <translation>Reset the configuration, authorization and communication settings</translation>
    </message>
    <message>
        <source>Выполнить</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SetCardReadForm</name>
    <message>
        <source>Установить режим чтения карт</source>
        <translation>Set card enrolment mode</translation>
    </message>
    <message>
        <source>    Задание режима чтения карт на считывателе</source>
        <translation>    Card enrolment mode at a reader</translation>
    </message>
    <message>
        <source>Установить режим &quot;чтение карт&quot; на указанном считывателе?</source>
        <translation>Put the reader into &quot;card enrolment&quot; mode?</translation>
    </message>
    <message>
        <source>Считыватель:</source>
        <translation>Reader:</translation>
    </message>
    <message>
        <source>Считыватель 1</source>
        <translation>Reader 1</translation>
    </message>
    <message>
        <source>Считыватель 2</source>
        <translation>Reader 2</translation>
    </message>
    <message>
        <source>Считыватель 3</source>
        <translation>Reader 3</translation>
    </message>
    <message>
        <source>Считыватель 4</source>
        <translation>Reader 4</translation>
    </message>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>TAboutForm</name>
    <message>
        <source>О Программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Конфигуратор контроллера VARTEK Easy</source>
        <translation>VARTEK Easy controller configurator</translation>
    </message>
    <message>
        <source>Версия 1.0</source>
        <translation>Version 1.0</translation>
    </message>
    <message>
        <source>© Norvix</source>
        <translation>© Norvix</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Версия </source>
        <translation>Version </translation>
    </message>
</context>
<context>
    <name>TAddCardOptForm</name>
    <message>
        <source>Дата деактивации меньше даты активации!</source>
        <translation>The expiry date is before the activation date!</translation>
    </message>
</context>
<context>
    <name>TAddCardsForm</name>
    <message>
        <source>Добавление карточек</source>
        <translation>Add cards</translation>
    </message>
    <message>
        <source>    Добавление серии карточек</source>
        <translation>    Add a series of cards</translation>
    </message>
    <message>
        <source>Начальный номер карты:</source>
        <translation>First card number:</translation>
    </message>
    <message>
        <source>Количество карт:</source>
        <translation>Number of cards:</translation>
    </message>
    <message>
        <source>Контролировать АПБ</source>
        <translation>Anti-passback</translation>
    </message>
    <message>
        <source>Посетитель</source>
        <translation>Visitor</translation>
    </message>
    <message>
        <source>Дата активации:</source>
        <translation>Valid from:</translation>
    </message>
    <message>
        <source>Дата деактивации:</source>
        <translation>Valid until:</translation>
    </message>
    <message>
        <source>Временные зоны (сч. 1 и 2):</source>
        <translation>Time zones (readers 1 and 2):</translation>
    </message>
    <message>
        <source>Временные зоны (сч. 3 и 4):</source>
        <translation>Time zones (readers 3 and 4):</translation>
    </message>
    <message>
        <source>Лимит использования:</source>
        <translation>Use limit:</translation>
    </message>
    <message>
        <source>Принять</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Не указан номер карточки!</source>
        <translation>No card number given!</translation>
    </message>
    <message>
        <source>Неверно указан номер карточки!</source>
        <translation>Invalid card number!</translation>
    </message>
    <message>
        <source>Дата деактивации меньше даты активации!</source>
        <translation>The expiry date is before the activation date!</translation>
    </message>
</context>
<context>
    <name>TAddHolidaysForm</name>
    <message>
        <source>Выбрать все</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Очистить все</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>Не выбран ни один из праздников!</source>
        <translation>No holiday selected!</translation>
    </message>
</context>
<context>
    <name>TAppConfigForm</name>
    <message>
        <source>Конфигурация приложения</source>
        <translation>Program settings</translation>
    </message>
    <message>
        <source>    Настройка конфигурации приложения</source>
        <translation>    Program settings</translation>
    </message>
    <message>
        <source>Общие</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Формат отображения номеров карт:</source>
        <translation>Card number format:</translation>
    </message>
    <message>
        <source>HID</source>
        <translation>HID</translation>
    </message>
    <message>
        <source>EM-Marine</source>
        <translation>EM-Marine</translation>
    </message>
    <message>
        <source>Dallas</source>
        <translation>Dallas</translation>
    </message>
    <message>
        <source>Интервал опроса контроллера (мс):</source>
        <translation>Controller polling interval (ms):</translation>
    </message>
    <message>
        <source>Список владельцев карт:</source>
        <translation>Cardholder list:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Список контроллеров:</source>
        <translation>Controller list:</translation>
    </message>
    <message>
        <source>Количество карт по умолчанию:</source>
        <translation>Default number of cards:</translation>
    </message>
    <message>
        <source>Количество событий по умолчанию:</source>
        <translation>Default number of events:</translation>
    </message>
    <message>
        <source>Сеть</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>Локальный сетевой порт:</source>
        <translation>Local network port:</translation>
    </message>
    <message>
        <source>Ожидание ответа контроллера (мс):</source>
        <translation>Controller reply timeout (ms):</translation>
    </message>
    <message>
        <source>Сколько ждать ответа на запрос, прежде чем повторить его</source>
        <translation>How long to wait for a reply before repeating the request</translation>
    </message>
    <message>
        <source>Предел молчания контроллера (с):</source>
        <translation>Controller silence limit (s):</translation>
    </message>
    <message>
        <source>Сколько секунд загрузка и выгрузка конфигурации ждут ответа потерянного контроллера, прежде чем прекратиться (0 - ждать до отмены)</source>
        <translation>How many seconds uploads and downloads wait for a lost controller to answer before they stop (0 - wait until cancelled)</translation>
    </message>
    <message>
        <source>Адрес поиска контроллеров:</source>
        <translation>Controller search address:</translation>
    </message>
    <message>
        <source>Широковещательный адрес, на который рассылается запрос поиска контроллеров в сети</source>
        <translation>Broadcast address the controller search request is sent to</translation>
    </message>
    <message>
        <source>Порт поиска контроллеров:</source>
        <translation>Controller search port:</translation>
    </message>
    <message>
        <source>Запись кадров обмена (pcapng):</source>
        <translation>Capture exchange frames (pcapng):</translation>
    </message>
    <message>
        <source>не записывать</source>
        <translation>do not capture</translation>
    </message>
    <message>
        <source>Темп по ответам контроллера</source>
        <translation>Pace requests by controller replies</translation>
    </message>
    <message>
        <source>Последовательные порты</source>
        <translation>Serial ports</translation>
    </message>
    <message>
        <source>Устройство каждого порта COM (пусто: по умолчанию):</source>
        <translation>Device of each COM port (empty: default):</translation>
    </message>
    <message>
        <source>Принять</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Язык интерфейса:</source>
        <translation>Interface language:</translation>
    </message>
    <message>
        <source>Как в системе</source>
        <translation>System default</translation>
    </message>
    <message>
        <source>Русский</source>
        <translation>Русский</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Язык меняется при следующем запуске программы.</source>
        <translation>The language changes at the next start of the program.</translation>
    </message>
    <message>
        <source>Неверный адрес поиска контроллеров!</source>
        <translation>Invalid controller search address!</translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Файлы CSV (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>Файлы DAT (*.dat)</source>
        <translation>DAT files (*.dat)</translation>
    </message>
</context>
<context>
    <name>TAppData</name>
    <message>
        <source>января</source>
        <translation>January</translation>
    </message>
    <message>
        <source>февраля</source>
        <translation>February</translation>
    </message>
    <message>
        <source>марта</source>
        <translation>March</translation>
    </message>
    <message>
        <source>апреля</source>
        <translation>April</translation>
    </message>
    <message>
        <source>мая</source>
        <translation>May</translation>
    </message>
    <message>
        <source>июня</source>
        <translation>June</translation>
    </message>
    <message>
        <source>июля</source>
        <translation>July</translation>
    </message>
    <message>
        <source>августа</source>
        <translation>August</translation>
    </message>
    <message>
        <source>сентября</source>
        <translation>September</translation>
    </message>
    <message>
        <source>октября</source>
        <translation>October</translation>
    </message>
    <message>
        <source>ноября</source>
        <translation>November</translation>
    </message>
    <message>
        <source>декабря</source>
        <translation>December</translation>
    </message>
    <message>
        <source>Однократный</source>
        <translation>One-time</translation>
    </message>
    <message>
        <source>Ежегодный</source>
        <translation>Annual</translation>
    </message>
    <message>
        <source>Тип 2</source>
        <translation>Type 2</translation>
    </message>
    <message>
        <source>Тип 1</source>
        <translation>Type 1</translation>
    </message>
    <message>
        <source>Конфигуратор VARTEK Easy</source>
        <translation>VARTEK Easy Configurator</translation>
    </message>
    <message>
        <source>Не могу перенести файл %1 в папку данных %2; он остаётся на месте и не используется.</source>
        <translation>Cannot move the file %1 into the data folder %2; it stays where it is and is not used.</translation>
    </message>
    <message>
        <source>Файл %1 скопирован в %2; старый файл удалить не удалось, он остаётся на месте.</source>
        <translation>The file %1 was copied to %2; the old file could not be deleted and stays where it is.</translation>
    </message>
    <message>
        <source>Файл %1 перенесён в %2.</source>
        <translation>The file %1 was moved to %2.</translation>
    </message>
    <message>
        <source>Не могу загрузить список владельцев карт!
Имя файла: </source>
        <translation>Cannot load the cardholder list!
File name: </translation>
    </message>
    <message>
        <source>Не могу сохранить список владельцев карт!
Имя файла: </source>
        <translation>Cannot save the cardholder list!
File name: </translation>
    </message>
    <message>
        <source>Не могу загрузить список контроллеров!
Имя файла: </source>
        <translation>Cannot load the controller list!
File name: </translation>
    </message>
    <message>
        <source>Не могу сохранить список контроллеров!
Имя файла: </source>
        <translation>Cannot save the controller list!
File name: </translation>
    </message>
    <message>
        <source>Доступ предоставлен</source>
        <translation>Access granted</translation>
    </message>
    <message>
        <source>Отказ дост.: общий код</source>
        <translation>Access denied: facility code</translation>
    </message>
    <message>
        <source>Отказ дост.: уровень доступа</source>
        <translation>Access denied: access level</translation>
    </message>
    <message>
        <source>Отказ дост.: номер карты</source>
        <translation>Access denied: card number</translation>
    </message>
    <message>
        <source>Отказ дост.: ПИН</source>
        <translation>Access denied: PIN</translation>
    </message>
    <message>
        <source>Отказ дост.: АПБ</source>
        <translation>Access denied: anti-passback</translation>
    </message>
    <message>
        <source>Отказ дост.: срок действия</source>
        <translation>Access denied: card expired</translation>
    </message>
    <message>
        <source>Отказ дост.: лимит использования</source>
        <translation>Access denied: use limit</translation>
    </message>
    <message>
        <source>Отказ дост.: карта потеряна/украдена</source>
        <translation>Access denied: card lost/stolen</translation>
    </message>
    <message>
        <source>Доступ под принуждением</source>
        <translation>Duress access</translation>
    </message>
    <message>
        <source>Подбор кода</source>
        <translation>Code guessing</translation>
    </message>
    <message>
        <source>Тревога</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>Отмена тревоги</source>
        <translation>Alarm cancelled</translation>
    </message>
    <message>
        <source>Включение реле</source>
        <translation>Relay on</translation>
    </message>
    <message>
        <source>Выключение реле</source>
        <translation>Relay off</translation>
    </message>
    <message>
        <source>Вскрытие шкафа</source>
        <translation>Enclosure opened</translation>
    </message>
    <message>
        <source>Закрытие шкафа</source>
        <translation>Enclosure closed</translation>
    </message>
    <message>
        <source>Сбой питания</source>
        <translation>Power failure</translation>
    </message>
    <message>
        <source>Восстановление питания</source>
        <translation>Power restored</translation>
    </message>
    <message>
        <source>Изменение режима считывателя</source>
        <translation>Reader mode changed</translation>
    </message>
    <message>
        <source>Взлом двери</source>
        <translation>Door forced</translation>
    </message>
    <message>
        <source>Отмена взлома двери</source>
        <translation>Door forced cleared</translation>
    </message>
    <message>
        <source>Удержание двери открытой</source>
        <translation>Door held open</translation>
    </message>
    <message>
        <source>Отмена удержания двери</source>
        <translation>Door held open cleared</translation>
    </message>
    <message>
        <source>Возврат из шлюза</source>
        <translation>Returned from mantrap</translation>
    </message>
    <message>
        <source>Не закончен проход через шлюз</source>
        <translation>Mantrap passage not completed</translation>
    </message>
    <message>
        <source>Выход по кнопке</source>
        <translation>Exit button</translation>
    </message>
    <message>
        <source>Доступ по команде</source>
        <translation>Access by command</translation>
    </message>
    <message>
        <source>Отказ дост.: под принуждением</source>
        <translation>Access denied: duress</translation>
    </message>
    <message>
        <source>Сброс АПБ</source>
        <translation>Anti-passback reset</translation>
    </message>
    <message>
        <source>Активация временной зоны</source>
        <translation>Time zone activated</translation>
    </message>
    <message>
        <source>Деактивация временной зоны</source>
        <translation>Time zone deactivated</translation>
    </message>
    <message>
        <source>Проход не начат</source>
        <translation>Passage not started</translation>
    </message>
    <message>
        <source>Проход завершен</source>
        <translation>Passage completed</translation>
    </message>
    <message>
        <source>Ошибка флеш-памяти</source>
        <translation>Flash memory error</translation>
    </message>
    <message>
        <source>Перезагрузка</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>Введена карта</source>
        <translation>Card presented</translation>
    </message>
    <message>
        <source>Введена карта с чужим общим кодом</source>
        <translation>Card with foreign facility code</translation>
    </message>
    <message>
        <source>Любая</source>
        <translation>Any</translation>
    </message>
    <message>
        <source>Никогда</source>
        <translation>Never</translation>
    </message>
    <message>
        <source>Всегда</source>
        <translation>Always</translation>
    </message>
    <message>
        <source>Считыватель </source>
        <translation>Reader </translation>
    </message>
    <message>
        <source>Доп.вход </source>
        <translation>Aux input </translation>
    </message>
    <message>
        <source>Доп.выход</source>
        <translation>Aux output</translation>
    </message>
    <message>
        <source>Временная зона </source>
        <translation>Time zone </translation>
    </message>
    <message>
        <source>Контроллер</source>
        <translation>Controller</translation>
    </message>
    <message>
        <source>Выключить реле</source>
        <translation>Relay off</translation>
    </message>
    <message>
        <source>Включить реле</source>
        <translation>Relay on</translation>
    </message>
    <message>
        <source>Импульс</source>
        <translation>Pulse</translation>
    </message>
    <message>
        <source>Изменить режим</source>
        <translation>Change mode</translation>
    </message>
    <message>
        <source>Переместить всех абонентов</source>
        <translation>Move all cardholders</translation>
    </message>
    <message>
        <source>Предоставить доступ</source>
        <translation>Grant access</translation>
    </message>
    <message>
        <source>Доп.выход </source>
        <translation>Aux output </translation>
    </message>
    <message>
        <source>Последовательное</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>Потеряна/украдена</source>
        <translation>Lost/stolen</translation>
    </message>
    <message>
        <source>Активна</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>Неактивна</source>
        <translation>Inactive</translation>
    </message>
    <message>
        <source> %1 года</source>
        <translation> %1</translation>
    </message>
    <message>
        <source>Файл </source>
        <translation>File </translation>
    </message>
    <message>
        <source> не существует.</source>
        <translation> does not exist.</translation>
    </message>
    <message>
        <source>Неверный формат файла!</source>
        <translation>Invalid file format!</translation>
    </message>
    <message>
        <source>Не могу прочитать данные из файла &quot;</source>
        <translation>Cannot read data from the file &quot;</translation>
    </message>
    <message>
        <source>Не могу сохранить данные в файл &quot;</source>
        <translation>Cannot save data to the file &quot;</translation>
    </message>
</context>
<context>
    <name>TAuthForm</name>
    <message>
        <source>Номер:</source>
        <translation>Number:</translation>
    </message>
    <message>
        <source>Статус:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Код авторизации:</source>
        <translation>Authorization code:</translation>
    </message>
    <message>
        <source>Подтверждение:</source>
        <translation>Confirm code:</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>Показать коды</source>
        <translation>Show codes</translation>
    </message>
    <message>
        <source>Не указан код авторизации!</source>
        <translation>No authorization code given!</translation>
    </message>
    <message>
        <source>Не совпадают код авторизации и подтверждение!</source>
        <translation>The authorization code and its confirmation differ!</translation>
    </message>
</context>
<context>
    <name>TCardEditForm</name>
    <message>
        <source>Редактирование</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>    Ячейка базы данных карт </source>
        <translation>    Card database cell </translation>
    </message>
    <message>
        <source>Ячейка номер :</source>
        <translation>Cell number:</translation>
    </message>
    <message>
        <source>Занята</source>
        <translation>In use</translation>
    </message>
    <message>
        <source>Номер карты:</source>
        <translation>Card number:</translation>
    </message>
    <message>
        <source>Статус карты:</source>
        <translation>Card status:</translation>
    </message>
    <message>
        <source>Неактивна</source>
        <translation>Inactive</translation>
    </message>
    <message>
        <source>Активна</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>Потеряна/украдена</source>
        <translation>Lost/stolen</translation>
    </message>
    <message>
        <source>Ф.И.О. абонента:</source>
        <translation>Cardholder name:</translation>
    </message>
    <message>
        <source>Контролировать АПБ</source>
        <translation>Anti-passback</translation>
    </message>
    <message>
        <source>Посетитель</source>
        <translation>Visitor</translation>
    </message>
    <message>
        <source>Дата активации:</source>
        <translation>Valid from:</translation>
    </message>
    <message>
        <source>Дата деактивации:</source>
        <translation>Valid until:</translation>
    </message>
    <message>
        <source>ПИН (0...65535):</source>
        <translation>PIN (0...65535):</translation>
    </message>
    <message>
        <source>Временные зоны (сч. 1 и 2):</source>
        <translation>Time zones (readers 1 and 2):</translation>
    </message>
    <message>
        <source>Временные зоны (сч. 3 и 4):</source>
        <translation>Time zones (readers 3 and 4):</translation>
    </message>
    <message>
        <source>Лимит использования:</source>
        <translation>Use limit:</translation>
    </message>
    <message>
        <source>Принять</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Ячейка номер %1:</source>
        <translation>Cell number %1:</translation>
    </message>
    <message>
        <source>Не указан номер карточки!</source>
        <translation>No card number given!</translation>
    </message>
    <message>
        <source>Неверно указан номер карточки!</source>
        <translation>Invalid card number!</translation>
    </message>
    <message>
        <source>Дата деактивации меньше даты активации!</source>
        <translation>The expiry date is before the activation date!</translation>
    </message>
    <message>
        <source>Неверно указан ПИН (значение вне диапазона 0...65535)!</source>
        <translation>Invalid PIN (must be 0...65535)!</translation>
    </message>
</context>
<context>
    <name>TCardsFindForm</name>
    <message>
        <source>Расширенный поиск</source>
        <translation>Advanced search</translation>
    </message>
    <message>
        <source>    Расширенный поиск в базе данных карточек</source>
        <translation>    Advanced card database search</translation>
    </message>
    <message>
        <source>Статус ячейки:</source>
        <translation>Cell status:</translation>
    </message>
    <message>
        <source>Занята</source>
        <translation>In use</translation>
    </message>
    <message>
        <source>Свободна</source>
        <translation>Free</translation>
    </message>
    <message>
        <source>Статус карты:</source>
        <translation>Card status:</translation>
    </message>
    <message>
        <source>Любой</source>
        <translation>Any</translation>
    </message>
    <message>
        <source>Неактивна</source>
        <translation>Inactive</translation>
    </message>
    <message>
        <source>Активна</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>Потеряна/украдена</source>
        <translation>Lost/stolen</translation>
    </message>
    <message>
        <source>Ф.И.О. владельца:</source>
        <translation>Cardholder name:</translation>
    </message>
    <message>
        <source>Контроль АПБ:</source>
        <translation>Anti-passback:</translation>
    </message>
    <message>
        <source>Есть</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Тип владельца:</source>
        <translation>Cardholder type:</translation>
    </message>
    <message>
        <source>Сотрудник</source>
        <translation>Employee</translation>
    </message>
    <message>
        <source>Посетитель</source>
        <translation>Visitor</translation>
    </message>
    <message>
        <source>Срок действия:</source>
        <translation>Validity:</translation>
    </message>
    <message>
        <source>Действует</source>
        <translation>Valid</translation>
    </message>
    <message>
        <source>Истек</source>
        <translation>Expired</translation>
    </message>
    <message>
        <source>Не наступил</source>
        <translation>Not yet valid</translation>
    </message>
    <message>
        <source>Временная зона для сч.1:</source>
        <translation>Time zone, reader 1:</translation>
    </message>
    <message>
        <source>Временная зона для сч.2:</source>
        <translation>Time zone, reader 2:</translation>
    </message>
    <message>
        <source>Временная зона для сч.3:</source>
        <translation>Time zone, reader 3:</translation>
    </message>
    <message>
        <source>Временная зона для сч.4:</source>
        <translation>Time zone, reader 4:</translation>
    </message>
    <message>
        <source>Лимит использования:</source>
        <translation>Use limit:</translation>
    </message>
    <message>
        <source>Неограниченный</source>
        <translation>Unlimited</translation>
    </message>
    <message>
        <source>Ограниченный</source>
        <translation>Limited</translation>
    </message>
    <message>
        <source>Истекший</source>
        <translation>Exhausted</translation>
    </message>
    <message>
        <source>Найти</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Выделить</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Достигнут конец списка. Продолжить поиск сначала?</source>
        <translation>End of the list reached. Continue from the beginning?</translation>
    </message>
    <message>
        <source>Поиск закончен.</source>
        <translation>Search finished.</translation>
    </message>
    <message>
        <source>Выбрано %1 ячеек.</source>
        <translation>%1 cells selected.</translation>
    </message>
    <message>
        <source>Не выбрано ни одной ячейки!</source>
        <translation>No cell selected!</translation>
    </message>
    <message>
        <source>Снята отметка с %1 ячеек.</source>
        <translation>%1 cells unselected.</translation>
    </message>
    <message>
        <source>Не снята отметка ни с одной ячейки!</source>
        <translation>No cell unselected!</translation>
    </message>
</context>
<context>
    <name>TCardsForm</name>
    <message>
        <source>Конфигуратор VARTEK Easy - Карточки</source>
        <translation>VARTEK Easy Configurator - Cards</translation>
    </message>
    <message>
        <source>  Карточки</source>
        <translation>  Cards</translation>
    </message>
    <message>
        <source>Ячейка:</source>
        <translation>Cell:</translation>
    </message>
    <message>
        <source>Поиск по номеру карты:</source>
        <translation>Find card number:</translation>
    </message>
    <message>
        <source>Расширенный поиск</source>
        <translation>Advanced search</translation>
    </message>
    <message>
        <source>Не выбрано ни одной карты!</source>
        <translation>No card selected!</translation>
    </message>
    <message>
        <source>из </source>
        <translation>of </translation>
    </message>
    <message>
        <source>Не могу записать изменения!</source>
        <translation>Cannot write the changes!</translation>
    </message>
</context>
<context>
    <name>TCommForm</name>
    <message>
        <source>Выбор контроллера</source>
        <translation>Select controller</translation>
    </message>
    <message>
        <source>   Список контроллеров</source>
        <translation>   Controller list</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Изменить</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Искать</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Выбрать</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Не могу добавить параметры контроллера!</source>
        <translation>Cannot add the controller!</translation>
    </message>
    <message>
        <source>Добавление</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Редактирование</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Не могу сохранить параметры контроллера!</source>
        <translation>Cannot save the controller!</translation>
    </message>
    <message>
        <source>Удалить параметры контроллера &apos;</source>
        <translation>Delete the controller &apos;</translation>
    </message>
    <message>
        <source>Не могу удалить параметры контроллера!</source>
        <translation>Cannot delete the controller!</translation>
    </message>
</context>
<context>
    <name>TEventFilterForm</name>
    <message>
        <source>Не указано начало и окончание диапазона!</source>
        <translation>No start or end of the range given!</translation>
    </message>
    <message>
        <source>Конечная дата и время меньше или равна начальной!</source>
        <translation>The end date and time is not after the start!</translation>
    </message>
    <message>
        <source>Неверно указан номер карты!</source>
        <translation>Invalid card number!</translation>
    </message>
    <message>
        <source>Не выбрано ни одного события!</source>
        <translation>No event selected!</translation>
    </message>
</context>
<context>
    <name>TEventsModel</name>
    <message>
        <source>Дата и время</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>Событие</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>Устройство</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Карта</source>
        <translation>Card</translation>
    </message>
    <message>
        <source>Абонент</source>
        <translation>Cardholder</translation>
    </message>
    <message>
        <source>Данные</source>
        <translation>Data</translation>
    </message>
</context>
<context>
    <name>TEventsReport</name>
    <message>
        <source>Отчет &quot;Журнал событий&quot;</source>
        <translation>&quot;Event log&quot; report</translation>
    </message>
    <message>
        <source>Система контроля доступа VARTEK Easy</source>
        <translation>VARTEK Easy access control system</translation>
    </message>
    <message>
        <source>ЖУРНАЛ СОБЫТИЙ</source>
        <translation>EVENT LOG</translation>
    </message>
    <message>
        <source>Отчет - Журнал событий.</source>
        <translation>Report - Event log.</translation>
    </message>
    <message>
        <source>Страница %1 из %2</source>
        <translation>Page %1 of %2</translation>
    </message>
    <message>
        <source>Не удалось построить отчет.</source>
        <translation>Could not build the report.</translation>
    </message>
    <message>
        <source>Не удалось создать файл %1</source>
        <translation>Could not create the file %1</translation>
    </message>
    <message>
        <source>Журнал событий</source>
        <translation>Event log</translation>
    </message>
    <message>
        <source>Дата и время</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>Сообщение</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Устройство</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Карточка</source>
        <translation>Card</translation>
    </message>
    <message>
        <source>Абонент</source>
        <translation>Cardholder</translation>
    </message>
    <message>
        <source>Данные</source>
        <translation>Data</translation>
    </message>
</context>
<context>
    <name>TGridForm</name>
    <message>
        <source>Не могу записать изменения!</source>
        <translation>Cannot write the changes!</translation>
    </message>
</context>
<context>
    <name>THolidayEditForm</name>
    <message>
        <source>Праздник:</source>
        <translation>Holiday:</translation>
    </message>
    <message>
        <source>Разрешен</source>
        <translation>Allowed</translation>
    </message>
    <message>
        <source>Дата:</source>
        <translation>Date:</translation>
    </message>
    <message>
        <source>Действие:</source>
        <translation>Action:</translation>
    </message>
    <message>
        <source>Тип:</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>Праздник %1:</source>
        <translation>Holiday %1:</translation>
    </message>
</context>
<context>
    <name>THolidaysForm</name>
    <message>
        <source>Не могу добавить праздники! Нет свободных записей.</source>
        <translation>Cannot add holidays! No free entries.</translation>
    </message>
    <message>
        <source>Не выбрано ни одного праздника!</source>
        <translation>No holiday selected!</translation>
    </message>
</context>
<context>
    <name>TLinkEditForm</name>
    <message>
        <source>Номер связи:</source>
        <translation>Link number:</translation>
    </message>
    <message>
        <source>Активна</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>Тип источника:</source>
        <translation>Source type:</translation>
    </message>
    <message>
        <source>Источник:</source>
        <translation>Source:</translation>
    </message>
    <message>
        <source>Событие:</source>
        <translation>Event:</translation>
    </message>
    <message>
        <source>Действие:</source>
        <translation>Action:</translation>
    </message>
    <message>
        <source>Целевое устройство:</source>
        <translation>Target device:</translation>
    </message>
    <message>
        <source>Данные:</source>
        <translation>Data:</translation>
    </message>
    <message>
        <source>Фильтр:</source>
        <translation>Filter:</translation>
    </message>
    <message>
        <source>Временная зона %1</source>
        <translation>Time zone %1</translation>
    </message>
    <message>
        <source>Считыватель %1</source>
        <translation>Reader %1</translation>
    </message>
    <message>
        <source>Дополнительный вход %1</source>
        <translation>Auxiliary input %1</translation>
    </message>
    <message>
        <source>Дополнительный выход %1</source>
        <translation>Auxiliary output %1</translation>
    </message>
    <message>
        <source>Длительность (с):</source>
        <translation>Duration (s):</translation>
    </message>
    <message>
        <source>Режим:</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>Зона:</source>
        <translation>Zone:</translation>
    </message>
    <message>
        <source>Свободный проход</source>
        <translation>Free passage</translation>
    </message>
    <message>
        <source>Зона %1</source>
        <translation>Zone %1</translation>
    </message>
    <message>
        <source>Не указан источник события!</source>
        <translation>No event source type given!</translation>
    </message>
    <message>
        <source>Не указан объект источник события!</source>
        <translation>No event source given!</translation>
    </message>
    <message>
        <source>Не указано событие!</source>
        <translation>No event given!</translation>
    </message>
    <message>
        <source>Не указано действие!</source>
        <translation>No action given!</translation>
    </message>
    <message>
        <source>Не указан режим считывателя!</source>
        <translation>No reader mode given!</translation>
    </message>
    <message>
        <source>Не указана зона доступа!</source>
        <translation>No access zone given!</translation>
    </message>
    <message>
        <source>Не указан целевой объект!</source>
        <translation>No target given!</translation>
    </message>
</context>
<context>
    <name>TLinksForm</name>
    <message>
        <source>Не выбрано ни одной связи событий!</source>
        <translation>No event link selected!</translation>
    </message>
    <message>
        <source>Очистить выбранные связи событий?</source>
        <translation>Clear the selected event links?</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Конфигуратор контроллера VARTEK Easy</source>
        <translation>VARTEK Easy controller configurator</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Редактирование</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Контроллер</source>
        <translation>Controller</translation>
    </message>
    <message>
        <source>Настройка</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>?</source>
        <translation>?</translation>
    </message>
    <message>
        <source>Создать...</source>
        <translation>New...</translation>
    </message>
    <message>
        <source>Открыть...</source>
        <translation>Open...</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Сохранить как...</source>
        <translation>Save as...</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Карточки</source>
        <translation>Cards</translation>
    </message>
    <message>
        <source>Считыватели</source>
        <translation>Readers</translation>
    </message>
    <message>
        <source>Параметры контроллера</source>
        <translation>Controller parameters</translation>
    </message>
    <message>
        <source>Праздники</source>
        <translation>Holidays</translation>
    </message>
    <message>
        <source>Временные зоны</source>
        <translation>Time zones</translation>
    </message>
    <message>
        <source>Связи событий</source>
        <translation>Event links</translation>
    </message>
    <message>
        <source>Параметры авторизации</source>
        <translation>Authorization</translation>
    </message>
    <message>
        <source>Сетевые настройки</source>
        <translation>Network settings</translation>
    </message>
    <message>
        <source>Выделить все</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Очистить все</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>Изменить выбранное...</source>
        <translation>Change selected...</translation>
    </message>
    <message>
        <source>Добавить карточки...</source>
        <translation>Add cards...</translation>
    </message>
    <message>
        <source>Ввести карточки с USB считывателя...</source>
        <translation>Enrol cards from a USB reader...</translation>
    </message>
    <message>
        <source>Получить конфигурацию из контроллера...</source>
        <translation>Download configuration from controller...</translation>
    </message>
    <message>
        <source>Передать конфигурацию в контроллер...</source>
        <translation>Upload configuration to controller...</translation>
    </message>
    <message>
        <source>Получить события из журнала контроллера...</source>
        <translation>Download controller event log...</translation>
    </message>
    <message>
        <source>Установить время контроллера...</source>
        <translation>Set controller time...</translation>
    </message>
    <message>
        <source>Установить режимы считывателей...</source>
        <translation>Set reader modes...</translation>
    </message>
    <message>
        <source>Рестартовать контроллер...</source>
        <translation>Restart controller...</translation>
    </message>
    <message>
        <source>Вводить карточки со считывателя...</source>
        <translation>Enrol cards at a reader...</translation>
    </message>
    <message>
        <source>Обновить прошивку контроллера...</source>
        <translation>Upgrade controller firmware...</translation>
    </message>
    <message>
        <source>Конфигурация программы...</source>
        <translation>Program settings...</translation>
    </message>
    <message>
        <source>О Программе...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Сохранить как</source>
        <translation>Save as</translation>
    </message>
    <message>
        <source>Вы выполняете редактирование данных.
Сохраните изменения или отмените их.</source>
        <translation>You are editing data.
Save the changes or cancel them.</translation>
    </message>
    <message>
        <source>Обновление прошивки поддерживается только через сетевое соединение Ethernet!</source>
        <translation>Firmware can be upgraded only over an Ethernet connection!</translation>
    </message>
</context>
<context>
    <name>TMessageBox</name>
    <message>
        <source>Конфигуратор VARTEK Easy</source>
        <translation>VARTEK Easy Configurator</translation>
    </message>
</context>
<context>
    <name>TMultiCardsForm</name>
    <message>
        <source>Изменить выбранное</source>
        <translation>Change selected</translation>
    </message>
    <message>
        <source>    Редактирование выбранных ячеек базы данных карт </source>
        <translation>    Edit the selected card database cells </translation>
    </message>
    <message>
        <source>Статус ячейки:</source>
        <translation>Cell status:</translation>
    </message>
    <message>
        <source>Без изменений</source>
        <translation>No change</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Статус карты:</source>
        <translation>Card status:</translation>
    </message>
    <message>
        <source>Установить</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>Неактивна</source>
        <translation>Inactive</translation>
    </message>
    <message>
        <source>Активна</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>Потеряна/украдена</source>
        <translation>Lost/stolen</translation>
    </message>
    <message>
        <source>Контроль АПБ:</source>
        <translation>Anti-passback:</translation>
    </message>
    <message>
        <source>Посетитель:</source>
        <translation>Visitor:</translation>
    </message>
    <message>
        <source>Дата активации:</source>
        <translation>Valid from:</translation>
    </message>
    <message>
        <source>Дата деактивации:</source>
        <translation>Valid until:</translation>
    </message>
    <message>
        <source>Временная зона сч.1:</source>
        <translation>Time zone, reader 1:</translation>
    </message>
    <message>
        <source>Временная зона сч.2:</source>
        <translation>Time zone, reader 2:</translation>
    </message>
    <message>
        <source>Временная зона сч.3:</source>
        <translation>Time zone, reader 3:</translation>
    </message>
    <message>
        <source>Временная зона сч.4:</source>
        <translation>Time zone, reader 4:</translation>
    </message>
    <message>
        <source>Лимит использования:</source>
        <translation>Use limit:</translation>
    </message>
    <message>
        <source>Удалить Ф.И.О. владельца</source>
        <translation>Delete cardholder name</translation>
    </message>
    <message>
        <source>Принять</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Не указаны операции изменения данных!</source>
        <translation>No changes given!</translation>
    </message>
    <message>
        <source>Дата деактивации меньше даты активации!</source>
        <translation>The expiry date is before the activation date!</translation>
    </message>
</context>
<context>
    <name>TMultiHolidaysForm</name>
    <message>
        <source>Статус праздника:</source>
        <translation>Holiday status:</translation>
    </message>
    <message>
        <source>Действие:</source>
        <translation>Action:</translation>
    </message>
    <message>
        <source>Тип праздника:</source>
        <translation>Holiday type:</translation>
    </message>
    <message>
        <source>Не указаны операции изменения данных!</source>
        <translation>No changes given!</translation>
    </message>
</context>
<context>
    <name>TNetCfgForm</name>
    <message>
        <source>IP-адрес:</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>Маска подсети:</source>
        <translation>Subnet mask:</translation>
    </message>
    <message>
        <source>Сетевой шлюз:</source>
        <translation>Gateway:</translation>
    </message>
    <message>
        <source>Номер сетевого порта:</source>
        <translation>Network port:</translation>
    </message>
    <message>
        <source>Адрес при обмене по RS-232:</source>
        <translation>RS-232 bus address:</translation>
    </message>
    <message>
        <source>Авторизация при обмене по сети</source>
        <translation>Authorization over the network</translation>
    </message>
    <message>
        <source>Фильтрация IP-адресов по списку разрешенных</source>
        <translation>Filter IP addresses by the allowed list</translation>
    </message>
    <message>
        <source> Список разрешенных IP-адресов: </source>
        <translation> Allowed IP addresses: </translation>
    </message>
    <message>
        <source>Адрес 1:</source>
        <translation>Address 1:</translation>
    </message>
    <message>
        <source>Адрес 2:</source>
        <translation>Address 2:</translation>
    </message>
    <message>
        <source>Адрес 3:</source>
        <translation>Address 3:</translation>
    </message>
    <message>
        <source>Адрес 4:</source>
        <translation>Address 4:</translation>
    </message>
    <message>
        <source>Адрес 5:</source>
        <translation>Address 5:</translation>
    </message>
    <message>
        <source>Адрес 6:</source>
        <translation>Address 6:</translation>
    </message>
    <message>
        <source>Адрес 7:</source>
        <translation>Address 7:</translation>
    </message>
    <message>
        <source>Адрес 8:</source>
        <translation>Address 8:</translation>
    </message>
    <message>
        <source>Очистить все</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>Неверно указан IP-адрес контроллера!</source>
        <translation>Invalid controller IP address!</translation>
    </message>
    <message>
        <source>Неверно указана маска подсети!</source>
        <translation>Invalid subnet mask!</translation>
    </message>
    <message>
        <source>Неверно указан IP-адрес шлюза!</source>
        <translation>Invalid gateway IP address!</translation>
    </message>
    <message>
        <source>Неверно указан IP-адрес!</source>
        <translation>Invalid IP address!</translation>
    </message>
</context>
<context>
    <name>TRdrModeOp</name>
    <message>
        <source>Не указано изменение режима ни для одного считывателя!</source>
        <translation>No mode change given for any reader!</translation>
    </message>
</context>
<context>
    <name>TReadCardsOp</name>
    <message>
        <source>Считана карта с чужим общим кодом!</source>
        <translation>Card with a foreign facility code read!</translation>
    </message>
    <message>
        <source>Поднесите карточку к считывателю...</source>
        <translation>Present a card to the reader...</translation>
    </message>
</context>
<context>
    <name>TReadUSBForm</name>
    <message>
        <source>Поднесите карточку к считывателю...</source>
        <translation>Present a card to the reader...</translation>
    </message>
    <message>
        <source>Ошибка при считывании карты!</source>
        <translation>Card read error!</translation>
    </message>
    <message>
        <source>Считана карта с неверным общим кодом!</source>
        <translation>Card with a wrong facility code read!</translation>
    </message>
</context>
<context>
    <name>TReadersForm</name>
    <message>
        <source>Считыватели 1, 2</source>
        <translation>Readers 1, 2</translation>
    </message>
    <message>
        <source>Считыватель:</source>
        <translation>Reader:</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>Тип считывателя:</source>
        <translation>Reader type:</translation>
    </message>
    <message>
        <source>Программа:</source>
        <translation>Program:</translation>
    </message>
    <message>
        <source>Флаги:</source>
        <translation>Flags:</translation>
    </message>
    <message>
        <source>Таймаут удержания двери:</source>
        <translation>Door held open timeout:</translation>
    </message>
    <message>
        <source>Время замка:</source>
        <translation>Lock time:</translation>
    </message>
    <message>
        <source>Задержка:</source>
        <translation>Delay:</translation>
    </message>
    <message>
        <source>Номер зоны выхода:</source>
        <translation>Exit zone number:</translation>
    </message>
    <message>
        <source>Номер зоны входа:</source>
        <translation>Entry zone number:</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>Считыватели 3, 4</source>
        <translation>Readers 3, 4</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>Неверно указана программа парного считывателя!</source>
        <translation>Invalid program of the paired reader!</translation>
    </message>
</context>
<context>
    <name>TReportPreview</name>
    <message>
        <source>Экспорт в PDF</source>
        <translation>Export to PDF</translation>
    </message>
    <message>
        <source>Файлы PDF (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>Экспорт в HTML</source>
        <translation>Export to HTML</translation>
    </message>
    <message>
        <source>Документы HTML (*.htm *.html)</source>
        <translation>HTML documents (*.htm *.html)</translation>
    </message>
    <message>
        <source>Экспорт в RTF</source>
        <translation>Export to RTF</translation>
    </message>
    <message>
        <source>Документы RTF (*.rtf)</source>
        <translation>RTF documents (*.rtf)</translation>
    </message>
    <message>
        <source>Экспорт в Excel</source>
        <translation>Export to Excel</translation>
    </message>
    <message>
        <source>Таблицы Excel (*.xlsx)</source>
        <translation>Excel workbooks (*.xlsx)</translation>
    </message>
    <message>
        <source>Экспорт в CSV</source>
        <translation>Export to CSV</translation>
    </message>
    <message>
        <source>Файлы CSV (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>Не удалось запустить почтовую программу (xdg-email).</source>
        <translation>Could not start the mail program (xdg-email).</translation>
    </message>
    <message>
        <source>Текст &quot;%1&quot; не найден.</source>
        <translation>Text &quot;%1&quot; not found.</translation>
    </message>
</context>
<context>
    <name>TRestartOp</name>
    <message>
        <source>Рестарт выполнен успешно!</source>
        <translation>Restart completed successfully!</translation>
    </message>
</context>
<context>
    <name>TTableDialog</name>
    <message>
        <source>Принять</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TTimeZonesForm</name>
    <message>
        <source>Не выбрано ни одной временной зоны!</source>
        <translation>No time zone selected!</translation>
    </message>
    <message>
        <source>Очистить выбранные временные зоны?</source>
        <translation>Clear the selected time zones?</translation>
    </message>
</context>
<context>
    <name>TTzEditForm</name>
    <message>
        <source>Номер:</source>
        <translation>Number:</translation>
    </message>
    <message>
        <source>Начало</source>
        <translation>From</translation>
    </message>
    <message>
        <source>Окончание</source>
        <translation>To</translation>
    </message>
    <message>
        <source>Пн</source>
        <translation>Mon</translation>
    </message>
    <message>
        <source>Вт</source>
        <translation>Tue</translation>
    </message>
    <message>
        <source>Ср</source>
        <translation>Wed</translation>
    </message>
    <message>
        <source>Чт</source>
        <translation>Thu</translation>
    </message>
    <message>
        <source>Пт</source>
        <translation>Fri</translation>
    </message>
    <message>
        <source>Сб</source>
        <translation>Sat</translation>
    </message>
    <message>
        <source>Вс</source>
        <translation>Sun</translation>
    </message>
    <message>
        <source>Т1</source>
        <translation>T1</translation>
    </message>
    <message>
        <source>Т2</source>
        <translation>T2</translation>
    </message>
    <message>
        <source>Интервал 1:</source>
        <translation>Interval 1:</translation>
    </message>
    <message>
        <source>Интервал 2:</source>
        <translation>Interval 2:</translation>
    </message>
    <message>
        <source>Интервал 3:</source>
        <translation>Interval 3:</translation>
    </message>
    <message>
        <source>Интервал 4:</source>
        <translation>Interval 4:</translation>
    </message>
    <message>
        <source>Очистить все</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>Неверно указано начало интервала!</source>
        <translation>Invalid interval start!</translation>
    </message>
    <message>
        <source>Неверно указано окончание интервала!</source>
        <translation>Invalid interval end!</translation>
    </message>
    <message>
        <source>Окончание интервала меньше начала интервала!</source>
        <translation>The interval ends before it starts!</translation>
    </message>
</context>
<context>
    <name>TVartekCfgForm</name>
    <message>
        <source>Общий код:</source>
        <translation>Facility code:</translation>
    </message>
    <message>
        <source>Количество цифр ПИН:</source>
        <translation>PIN digits:</translation>
    </message>
    <message>
        <source>Смещение кода &quot;Доступ под принуждением&quot;:</source>
        <translation>Duress code offset:</translation>
    </message>
    <message>
        <source>Первый бит общего кода:</source>
        <translation>Facility code first bit:</translation>
    </message>
    <message>
        <source>Количество бит общего кода:</source>
        <translation>Facility code bits:</translation>
    </message>
    <message>
        <source>Первый бит номера карты:</source>
        <translation>Card number first bit:</translation>
    </message>
    <message>
        <source>Количество бит номера карты:</source>
        <translation>Card number bits:</translation>
    </message>
    <message>
        <source>Количество попыток широковещательной
рассылки о местонахождении абонента:</source>
        <translation>Cardholder location broadcast
attempts:</translation>
    </message>
    <message>
        <source>Количество карт:</source>
        <translation>Number of cards:</translation>
    </message>
    <message>
        <source>Количество событий:</source>
        <translation>Number of events:</translation>
    </message>
    <message>
        <source> Наличие считывателей и кнопок &quot;Выход&quot;: </source>
        <translation> Readers and exit buttons present: </translation>
    </message>
    <message>
        <source>Считыватель 1</source>
        <translation>Reader 1</translation>
    </message>
    <message>
        <source>Считыватель 2</source>
        <translation>Reader 2</translation>
    </message>
    <message>
        <source>Считыватель 3</source>
        <translation>Reader 3</translation>
    </message>
    <message>
        <source>Считыватель 4</source>
        <translation>Reader 4</translation>
    </message>
    <message>
        <source>Кнопка 1</source>
        <translation>Button 1</translation>
    </message>
    <message>
        <source>Кнопка 2</source>
        <translation>Button 2</translation>
    </message>
    <message>
        <source>Кнопка 3</source>
        <translation>Button 3</translation>
    </message>
    <message>
        <source>Кнопка 4</source>
        <translation>Button 4</translation>
    </message>
    <message>
        <source> Конфигурация датчиков: </source>
        <translation> Inputs: </translation>
    </message>
    <message>
        <source>Датчик 1</source>
        <translation>Input 1</translation>
    </message>
    <message>
        <source>Датчик 2</source>
        <translation>Input 2</translation>
    </message>
    <message>
        <source>Датчик 3</source>
        <translation>Input 3</translation>
    </message>
    <message>
        <source>Датчик 4</source>
        <translation>Input 4</translation>
    </message>
    <message>
        <source>Датчик перехода на
резервное питание:</source>
        <translation>Backup power
input:</translation>
    </message>
    <message>
        <source>Датчик вскрытия корпуса:</source>
        <translation>Tamper input:</translation>
    </message>
    <message>
        <source>В параметрах контроллера было изменено количество карт.
Изменить размер базы данных карточек?</source>
        <translation>The number of cards was changed in the controller parameters.
Resize the card database?</translation>
    </message>
</context>
<context>
    <name>TVartekConnection</name>
    <message>
        <source>Локальный порт UDP %1 занят другой программой.</source>
        <translation>Local UDP port %1 is used by another program.</translation>
    </message>
    <message>
        <source>Локальный порт UDP %1 занят другой программой, свободного порта в диапазоне %2-%3 нет.</source>
        <translation>Local UDP port %1 is used by another program; no free port in the range %2-%3.</translation>
    </message>
    <message>
        <source>Не удалось открыть локальный порт UDP %1: %2</source>
        <translation>Could not open local UDP port %1: %2</translation>
    </message>
</context>
<context>
    <name>TVartekDownloadOp</name>
    <message>
        <source> Конфигурация получена не полностью.</source>
        <translation> The configuration was downloaded only in part.</translation>
    </message>
    <message>
        <source>Запрашиваем параметры контроллера...</source>
        <translation>Requesting controller parameters...</translation>
    </message>
    <message>
        <source>Получаем конфигурацию...</source>
        <translation>Downloading configuration...</translation>
    </message>
</context>
<context>
    <name>TVartekEditForm</name>
    <message>
        <source>Параметры контроллера</source>
        <translation>Controller parameters</translation>
    </message>
    <message>
        <source>   Параметры контроллера</source>
        <translation>   Controller</translation>
    </message>
    <message>
        <source>Наименование:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Подключение:</source>
        <translation>Connection:</translation>
    </message>
    <message>
        <source>Последовательное</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>Ethernet (UDP)</source>
        <translation>Ethernet (UDP)</translation>
    </message>
    <message>
        <source>Адрес:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>Порт:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Код авторизации:</source>
        <translation>Authorization code:</translation>
    </message>
    <message>
        <source>Принять</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Не указано наименование контроллера!</source>
        <translation>No controller name given!</translation>
    </message>
    <message>
        <source>Не указан тип подключения!</source>
        <translation>No connection type given!</translation>
    </message>
    <message>
        <source>Неверно указан адрес контроллера!
Адрес должен быть в диапазоне от 0 до 32.</source>
        <translation>Invalid controller address!
The address must be from 0 to 32.</translation>
    </message>
    <message>
        <source>Неверно указан номер коммуникационного порта!
Номер порта должен быть в диапазоне от 1 до 16.</source>
        <translation>Invalid serial port number!
The port number must be from 1 to 16.</translation>
    </message>
    <message>
        <source>Неверно указан IP-адрес контроллера!</source>
        <translation>Invalid controller IP address!</translation>
    </message>
    <message>
        <source>Неверно указан номер сетевого порта!
Номер порта должен быть в диапазоне от 1000 до 65535.</source>
        <translation>Invalid network port number!
The port number must be from 1000 to 65535.</translation>
    </message>
    <message>
        <source>Код авторизации и подтверждение не совпадают!</source>
        <translation>The authorization code and its confirmation differ!</translation>
    </message>
</context>
<context>
    <name>TVartekEventsForm</name>
    <message>
        <source>    Журнал событий контроллера - </source>
        <translation>    Controller event log - </translation>
    </message>
    <message>
        <source>Показано событий: %1 из %2 (фильтр включен)</source>
        <translation>Events shown: %1 of %2 (filter on)</translation>
    </message>
    <message>
        <source>Событий: %1</source>
        <translation>Events: %1</translation>
    </message>
    <message>
        <source>Экспорт в CSV</source>
        <translation>Export to CSV</translation>
    </message>
    <message>
        <source>Файлы CSV (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
</context>
<context>
    <name>TVartekEventsOp</name>
    <message>
        <source>Запрашиваем статус...</source>
        <translation>Requesting status...</translation>
    </message>
    <message>
        <source>Получение событий:</source>
        <translation>Reading events:</translation>
    </message>
</context>
<context>
    <name>TVartekOperation</name>
    <message>
        <source>Карта %1 ждёт решения о доступе на считывателе %2: контроллер не сообщает своего состояния.</source>
        <translation>Card %1 awaits an access decision at reader %2: the controller does not report its state.</translation>
    </message>
    <message>
        <source>Подключаемся...</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>Нет связи с контроллером.</source>
        <translation>No link to the controller.</translation>
    </message>
    <message>
        <source>Связь восстановлена. </source>
        <translation>Link restored. </translation>
    </message>
</context>
<context>
    <name>TVartekSearchForm</name>
    <message>
        <source>Поиск контроллеров</source>
        <translation>Controller search</translation>
    </message>
    <message>
        <source>   Поиск контроллеров в сети</source>
        <translation>   Search for controllers on the network</translation>
    </message>
    <message>
        <source>Добавить выбранное</source>
        <translation>Add selected</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Не выбрано ни одного контроллера!</source>
        <translation>No controller selected!</translation>
    </message>
</context>
<context>
    <name>TVartekUpgradeForm</name>
    <message>
        <source>Файл прошивки (*.bin)</source>
        <translation>Firmware file (*.bin)</translation>
    </message>
    <message>
        <source>Будет выполнена загрузка, верификация прошивки и рестарт контроллера со сбросом конфигурации.
Продолжить?</source>
        <translation>The firmware will be written and verified, and the controller restarted with its configuration reset.
Continue?</translation>
    </message>
</context>
<context>
    <name>TVartekUpgradeOp</name>
    <message>
        <source>Подключаемся...</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>Установлена связь с контроллером</source>
        <translation>Connected to the controller</translation>
    </message>
    <message>
        <source>Загрузка прошивки...</source>
        <translation>Writing firmware...</translation>
    </message>
    <message>
        <source>Верификация...</source>
        <translation>Verifying...</translation>
    </message>
    <message>
        <source>Рестарт...</source>
        <translation>Restarting...</translation>
    </message>
    <message>
        <source>
Версия прошивки: 0x</source>
        <translation>
Firmware version: 0x</translation>
    </message>
    <message>
        <source>Указанный файл не существует!</source>
        <translation>The file does not exist!</translation>
    </message>
    <message>
        <source>Не могу прочитать файл прошивки!</source>
        <translation>Cannot read the firmware file!</translation>
    </message>
    <message>
        <source>Ошибка верификации!</source>
        <translation>Verification error!</translation>
    </message>
    <message>
        <source>Загрузка прошивки и рестарт выполнены успешно!</source>
        <translation>Firmware written and controller restarted successfully!</translation>
    </message>
    <message>
        <source>Контроллер не ответил после рестарта: обновление не подтверждено.</source>
        <translation>The controller did not answer after the restart: the upgrade is not confirmed.</translation>
    </message>
    <message>
        <source>Контроллер не выполнил рестарт: обновление не подтверждено.</source>
        <translation>The controller did not restart: the upgrade is not confirmed.</translation>
    </message>
    <message>
        <source>Файл прошивки больше области прошивки контроллера (%1 байт)!</source>
        <translation>The firmware file is larger than the controller&apos;s firmware area (%1 bytes)!</translation>
    </message>
</context>
<context>
    <name>TVartekUploadOp</name>
    <message>
        <source>проверено</source>
        <translation>verified</translation>
    </message>
    <message>
        <source>подтверждено</source>
        <translation>confirmed</translation>
    </message>
    <message>
        <source> Загрузка не завершена: %1 %2 из %3.</source>
        <translation> Upload not finished: %1 %2 of %3.</translation>
    </message>
    <message>
        <source>Ошибка в передаваемой конфигурации: %1</source>
        <translation>Error in the configuration to upload: %1</translation>
    </message>
    <message>
        <source>Передаем конфигурацию...</source>
        <translation>Uploading configuration...</translation>
    </message>
    <message>
        <source>Выполняем верификацию...</source>
        <translation>Verifying...</translation>
    </message>
    <message>
        <source>Загрузка конфигурации в контроллер закончена успешно.</source>
        <translation>Configuration uploaded to the controller successfully.</translation>
    </message>
    <message>
        <source>Верификация переданных данных закончилась с ошибками!
Количество ошибок: </source>
        <translation>Verification of the uploaded data found errors!
Number of errors: </translation>
    </message>
    <message>
        <source>Нет изменений для передачи в контроллер.</source>
        <translation>No changes to upload to the controller.</translation>
    </message>
</context>
<context>
    <name>Ucmdctl</name>
    <message>
        <source>Не указано изменение режима ни для одного считывателя!</source>
        <translation>No mode change given for any reader!</translation>
    </message>
</context>
<context>
    <name>Uctlvocab</name>
    <message>
        <source>Неверный протокола обмена! Возможно это MORVEL.</source>
        <translation>Wrong protocol! This may be a MORVEL controller.</translation>
    </message>
    <message>
        <source>Неверный код команды!</source>
        <translation>Invalid command code!</translation>
    </message>
    <message>
        <source>Неверные данные!</source>
        <translation>Invalid data!</translation>
    </message>
    <message>
        <source>Неверный код авторизации!</source>
        <translation>Invalid authorization code!</translation>
    </message>
    <message>
        <source>Недостаточно прав для выполнения команды!</source>
        <translation>Insufficient rights for the command!</translation>
    </message>
    <message>
        <source>Неизвестный код ошибки!</source>
        <translation>Unknown error code!</translation>
    </message>
    <message>
        <source>Карта</source>
        <translation>Card</translation>
    </message>
    <message>
        <source>Общий код</source>
        <translation>Facility code</translation>
    </message>
    <message>
        <source>Карта или ПИН</source>
        <translation>Card or PIN</translation>
    </message>
    <message>
        <source>Карта и ПИН</source>
        <translation>Card and PIN</translation>
    </message>
    <message>
        <source>ПИН</source>
        <translation>PIN</translation>
    </message>
    <message>
        <source>Разблокирован</source>
        <translation>Unlocked</translation>
    </message>
    <message>
        <source>Заблокирован</source>
        <translation>Locked</translation>
    </message>
    <message>
        <source>Чтение карты</source>
        <translation>Card enrolment</translation>
    </message>
</context>
<context>
    <name>Ueditorfactory</name>
    <message>
        <source>Окно «%1» ещё не готово.</source>
        <translation>The window &quot;%1&quot; is not ready yet.</translation>
    </message>
</context>
<context>
    <name>Ueventstable</name>
    <message>
        <source>Считыватель </source>
        <translation>Reader </translation>
    </message>
    <message>
        <source>Доп. вход </source>
        <translation>Aux input </translation>
    </message>
    <message>
        <source>Доп. выход </source>
        <translation>Aux output </translation>
    </message>
    <message>
        <source>Вр. зона </source>
        <translation>Time zone </translation>
    </message>
</context>
<context>
    <name>Ufixededitor</name>
    <message>
        <source>Принять</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Ugridform</name>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Ugridmodels</name>
    <message>
        <source>Ячейка</source>
        <translation>Cell</translation>
    </message>
    <message>
        <source>Номер карты</source>
        <translation>Card number</translation>
    </message>
    <message>
        <source>Статус</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Владелец</source>
        <translation>Cardholder</translation>
    </message>
    <message>
        <source>Номер</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Дата</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Действие</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Ежегодный</source>
        <translation>Annual</translation>
    </message>
    <message>
        <source>Однократный</source>
        <translation>One-time</translation>
    </message>
    <message>
        <source>Интервал 1</source>
        <translation>Interval 1</translation>
    </message>
    <message>
        <source>Интервал 2</source>
        <translation>Interval 2</translation>
    </message>
    <message>
        <source>Интервал 3</source>
        <translation>Interval 3</translation>
    </message>
    <message>
        <source>Интервал 4</source>
        <translation>Interval 4</translation>
    </message>
    <message>
        <source>Событие</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>Источник</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>Целевое устройство</source>
        <translation>Target device</translation>
    </message>
    <message>
        <source>Наименование</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Подключение</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Порт</source>
        <translation>Port</translation>
    </message>
</context>
<context>
    <name>Uopdialog</name>
    <message>
        <source>Ячейка</source>
        <translation>Cell</translation>
    </message>
    <message>
        <source>Считыватель</source>
        <translation>Reader</translation>
    </message>
    <message>
        <source>Праздник</source>
        <translation>Holiday</translation>
    </message>
    <message>
        <source>Временная зона</source>
        <translation>Time zone</translation>
    </message>
    <message>
        <source>Связь</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>Авторизация</source>
        <translation>Authorization</translation>
    </message>
    <message>
        <source>Список IP-адресов</source>
        <translation>IP address list</translation>
    </message>
    <message>
        <source>Сетевые настройки</source>
        <translation>Network settings</translation>
    </message>
    <message>
        <source>Параметры</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>  записано:  </source>
        <translation>  written:  </translation>
    </message>
    <message>
        <source>  прочитано: </source>
        <translation>  read:     </translation>
    </message>
    <message>
        <source>... и ещё %1</source>
        <translation>... and %1 more</translation>
    </message>
</context>
<context>
    <name>Ureadcardsop</name>
    <message>
        <source>Уже есть карточка с номером </source>
        <translation>There is already a card with number </translation>
    </message>
    <message>
        <source> Добавлена карточка с номером </source>
        <translation> Added card number </translation>
    </message>
    <message>
        <source> Не могу добавить карточку!</source>
        <translation> Cannot add the card!</translation>
    </message>
    <message>
        <source>Запрашиваем статус контроллера...</source>
        <translation>Requesting controller status...</translation>
    </message>
</context>
<context>
    <name>Ureportpreview</name>
    <message>
        <source>Экспорт</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Файл PDF...</source>
        <translation>PDF file...</translation>
    </message>
    <message>
        <source>Документ HTML...</source>
        <translation>HTML document...</translation>
    </message>
    <message>
        <source>Документ RTF...</source>
        <translation>RTF document...</translation>
    </message>
    <message>
        <source>Таблица Excel...</source>
        <translation>Excel workbook...</translation>
    </message>
    <message>
        <source>Файл CSV...</source>
        <translation>CSV file...</translation>
    </message>
    <message>
        <source>Отправить по почте...</source>
        <translation>Send by e-mail...</translation>
    </message>
    <message>
        <source>Найти</source>
        <translation>Find</translation>
    </message>
</context>
<context>
    <name>Urestartop</name>
    <message>
        <source>Выполняем рестарт...</source>
        <translation>Restarting...</translation>
    </message>
    <message>
        <source>Нет связи с контроллером!</source>
        <translation>No link to the controller!</translation>
    </message>
</context>
<context>
    <name>Uvartekupgradeop</name>
    <message>
        <source>Нет связи с контроллером</source>
        <translation>No link to the controller</translation>
    </message>
</context>
<context>
    <name>VartekDownloadForm</name>
    <message>
        <source>Получить конфигурацию</source>
        <translation>Download configuration</translation>
    </message>
    <message>
        <source>    Получение конфигурации из контроллера</source>
        <translation>    Download configuration from the controller</translation>
    </message>
    <message>
        <source>Контроллер:</source>
        <translation>Controller:</translation>
    </message>
    <message>
        <source>Выполнение:</source>
        <translation>Progress:</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>VartekEventsForm</name>
    <message>
        <source>Журнал событий</source>
        <translation>Event log</translation>
    </message>
    <message>
        <source>    Журнал событий контроллера - </source>
        <translation>    Controller event log - </translation>
    </message>
    <message>
        <source>Задать фильтр</source>
        <translation>Set filter</translation>
    </message>
    <message>
        <source>Печатать отчет</source>
        <translation>Print report</translation>
    </message>
    <message>
        <source>Экспорт в CSV</source>
        <translation>Export to CSV</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>VartekTimeForm</name>
    <message>
        <source>Время контроллера</source>
        <translation>Controller time</translation>
    </message>
    <message>
        <source>    Установка часов контроллера</source>
        <translation>    Set the controller clock</translation>
    </message>
    <message>
        <source>Контроллер:</source>
        <translation>Controller:</translation>
    </message>
    <message>
        <source>Дата и время контроллера:</source>
        <translation>Controller date and time:</translation>
    </message>
    <message>
        <source>Дата и время компьютера:</source>
        <translation>Computer date and time:</translation>
    </message>
    <message>
        <source>Установить</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>Установить по часам компьютера</source>
        <translation>Set from the computer clock</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>VartekUpgradeForm</name>
    <message>
        <source>Обновление прошивки</source>
        <translation>Firmware upgrade</translation>
    </message>
    <message>
        <source>    Обновление прошивки контроллера</source>
        <translation>    Controller firmware upgrade</translation>
    </message>
    <message>
        <source>Контроллер:</source>
        <translation>Controller:</translation>
    </message>
    <message>
        <source>Файл:</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Выполнение:</source>
        <translation>Progress:</translation>
    </message>
    <message>
        <source>Обновить</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>VartekUploadForm</name>
    <message>
        <source>Передать конфигурацию</source>
        <translation>Upload configuration</translation>
    </message>
    <message>
        <source>    Передача конфигурации в контроллер</source>
        <translation>    Upload configuration to the controller</translation>
    </message>
    <message>
        <source>Контроллер:</source>
        <translation>Controller:</translation>
    </message>
    <message>
        <source>Выполнение:</source>
        <translation>Progress:</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>VartekUploadTypeForm</name>
    <message>
        <source>Передать конфигурацию</source>
        <translation>Upload configuration</translation>
    </message>
    <message>
        <source>    Передача конфигурации в контроллер</source>
        <translation>    Upload configuration to the controller</translation>
    </message>
    <message>
        <source>Контроллер:</source>
        <translation>Controller:</translation>
    </message>
    <message>
        <source>Полная загрузка конфигурации</source>
        <translation>Full configuration upload</translation>
    </message>
    <message>
        <source>Только изменения</source>
        <translation>Changes only</translation>
    </message>
    <message>
        <source>Кроме сетевых настроек и параметров авторизации</source>
        <translation>All but network settings and authorization</translation>
    </message>
    <message>
        <source>Выполнить</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Конфигуратор контроллеров VARTEK</source>
        <translation>VARTEK controller configurator</translation>
    </message>
    <message>
        <source>файл</source>
        <translation>file</translation>
    </message>
    <message>
        <source>Конфигурация (.vrk), которую открыть.</source>
        <translation>Configuration (.vrk) to open.</translation>
    </message>
    <message>
        <source>[файл]</source>
        <translation>[file]</translation>
    </message>
</context>
</TS>
