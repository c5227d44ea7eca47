<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>AddCardOptForm</name>
    <message>
        <source>Параметры</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Параметры карточек</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Флаги:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контролировать АПБ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Посетитель</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Дата активации:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dd.MM.yyyy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Дата деактивации:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Временные зоны (сч. 1 и 2):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Временные зоны (сч. 3 и 4):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Лимит использования:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Принять</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventFilterForm</name>
    <message>
        <source>Фильтр</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Фильтр журнала событий</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>font-weight: bold;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Дата и время: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Диапазон:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Любая дата и время</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сегодня</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вчера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Последние сутки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Текущий месяц</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Указанная дата и время</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Начало</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dd.MM.yyyy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HH:mm:ss</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Окончание</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Карта / устройство: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Карта:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Устройство:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Любое</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Устройство 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Устройство 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Устройство 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Устройство 4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> События: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выделить все</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Очистить все</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сбросить фильтр</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Принять</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RdrModeForm</name>
    <message>
        <source>Режимы считывателей</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Установка режимов считывателей</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контроллер:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Текущий режим:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Целевой режим:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Считыватель 1:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Без изменения</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Карта</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Общий код</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Карта или ПИН</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Карта и ПИН</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ПИН</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Разблокирован</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Заблокирован</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Чтение карты</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Считыватель 2:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Считыватель 3:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Считыватель 4:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Установить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReadCardsForm</name>
    <message>
        <source>Чтение карт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Ввод и добавление карточек с использованием считывателя</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контроллер:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Параметры</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReadUSBForm</name>
    <message>
        <source>Чтение карт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Ввод и добавление карточек с USB считывателя</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Номер карты:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Параметры</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RestartForm</name>
    <message>
        <source>Рестарт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Рестарт контроллера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контроллер:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Тип рестарта: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Без сброса конфигурации</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Со сбросом конфигурации</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Со сбросом конфигурации и параметров авторизации</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Со сбросом конфигурации, параметров авторизации и коммуникационных параметров</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выполнить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SetCardReadForm</name>
    <message>
        <source>Установить режим чтения карт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Задание режима чтения карт на считывателе</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Установить режим &quot;чтение карт&quot; на указанном считывателе?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Считыватель:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Считыватель 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Считыватель 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Считыватель 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Считыватель 4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Да</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нет</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TAboutForm</name>
    <message>
        <source>О Программе</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Конфигуратор контроллера VARTEK Easy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Версия 1.0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>© Norvix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TAddCardsForm</name>
    <message>
        <source>Добавление карточек</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Добавление серии карточек</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>background-color: white; font-weight: bold; padding: 8px;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Начальный номер карты:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Количество карт:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контролировать АПБ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Посетитель</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Дата активации:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dd.MM.yyyy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Дата деактивации:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Временные зоны (сч. 1 и 2):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Временные зоны (сч. 3 и 4):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Лимит использования:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Принять</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TAddHolidaysForm</name>
    <message>
        <source>Выбрать все</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Очистить все</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TAppConfigForm</name>
    <message>
        <source>Конфигурация приложения</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Настройка конфигурации приложения</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Общие</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Формат отображения номеров карт:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EM-Marine</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dallas</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Интервал опроса контроллера (мс):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Список владельцев карт:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Список контроллеров:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Количество карт по умолчанию:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Количество событий по умолчанию:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сеть</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Локальный сетевой порт:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ожидание ответа контроллера (мс):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сколько ждать ответа на запрос, прежде чем повторить его</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Предел молчания контроллера (с):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сколько секунд загрузка и выгрузка конфигурации ждут ответа потерянного контроллера, прежде чем прекратиться (0 - ждать до отмены)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес поиска контроллеров:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Широковещательный адрес, на который рассылается запрос поиска контроллеров в сети</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Порт поиска контроллеров:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Запись кадров обмена (pcapng):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>не записывать</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Темп по ответам контроллера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Последовательные порты</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Устройство каждого порта COM (пусто: по умолчанию):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Принять</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TAuthForm</name>
    <message>
        <source>Номер:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Статус:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Код авторизации:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подтверждение:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Показать коды</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TCardEditForm</name>
    <message>
        <source>Редактирование</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Ячейка базы данных карт </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>background-color: white; font-weight: bold; padding: 8px;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ячейка номер :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Занята</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Номер карты:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Статус карты:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неактивна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Активна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Потеряна/украдена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ф.И.О. абонента:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контролировать АПБ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Посетитель</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Дата активации:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dd.MM.yyyy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Дата деактивации:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ПИН (0...65535):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Временные зоны (сч. 1 и 2):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Временные зоны (сч. 3 и 4):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Лимит использования:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Принять</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TCardsFindForm</name>
    <message>
        <source>Расширенный поиск</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Расширенный поиск в базе данных карточек</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>background-color: white; font-weight: bold; padding: 8px;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Статус ячейки:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Занята</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Свободна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Статус карты:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Любой</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неактивна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Активна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Потеряна/украдена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ф.И.О. владельца:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контроль АПБ:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Есть</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нет</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Тип владельца:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сотрудник</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Посетитель</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Срок действия:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Действует</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Истек</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не наступил</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Временная зона для сч.1:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Временная зона для сч.2:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Временная зона для сч.3:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Временная зона для сч.4:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Лимит использования:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неограниченный</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ограниченный</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Истекший</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Найти</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выделить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TCardsForm</name>
    <message>
        <source>Конфигуратор VARTEK Easy - Карточки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Карточки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>background-color: rgb(128, 128, 128); color: white; font-weight: bold; padding: 3px;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ячейка:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Поиск по номеру карты:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Расширенный поиск</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TCommForm</name>
    <message>
        <source>Выбор контроллера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>   Список контроллеров</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Изменить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Искать</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выбрать</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>THolidayEditForm</name>
    <message>
        <source>Праздник:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Разрешен</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Дата:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dd.MM.yyyy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Действие:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Тип:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TLinkEditForm</name>
    <message>
        <source>Номер связи:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Активна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Тип источника:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Источник:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Событие:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Действие:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Целевое устройство:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Данные:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Фильтр:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Конфигуратор контроллера VARTEK Easy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Редактирование</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контроллер</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Настройка</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TMultiCardsForm</name>
    <message>
        <source>Изменить выбранное</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Редактирование выбранных ячеек базы данных карт </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>background-color: white; font-weight: bold; padding: 8px;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Статус ячейки:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Без изменений</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Статус карты:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Установить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неактивна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Активна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Потеряна/украдена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контроль АПБ:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Посетитель:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Дата активации:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dd.MM.yyyy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Дата деактивации:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Временная зона сч.1:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Временная зона сч.2:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Временная зона сч.3:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Временная зона сч.4:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Лимит использования:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Удалить Ф.И.О. владельца</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Принять</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TMultiHolidaysForm</name>
    <message>
        <source>Статус праздника:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Действие:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Тип праздника:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TNetCfgForm</name>
    <message>
        <source>IP-адрес:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Маска подсети:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сетевой шлюз:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Номер сетевого порта:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес при обмене по RS-232:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Авторизация при обмене по сети</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Фильтрация IP-адресов по списку разрешенных</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Список разрешенных IP-адресов: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес 1:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес 2:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес 3:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес 4:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес 5:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес 6:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес 7:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес 8:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Очистить все</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TReadersForm</name>
    <message>
        <source>Считыватели 1, 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Считыватель:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Тип считывателя:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Программа:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Флаги:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Таймаут удержания двери:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Время замка:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Задержка:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Номер зоны выхода:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Номер зоны входа:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Считыватели 3, 4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TTzEditForm</name>
    <message>
        <source>Номер:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Начало</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Окончание</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Пн</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ср</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Чт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Пт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сб</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вс</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Т1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Т2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Интервал 1:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>09:99;_</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Интервал 2:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Интервал 3:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Интервал 4:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Очистить все</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TVartekCfgForm</name>
    <message>
        <source>Общий код:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Количество цифр ПИН:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Смещение кода &quot;Доступ под принуждением&quot;:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Первый бит общего кода:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Количество бит общего кода:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Первый бит номера карты:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Количество бит номера карты:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Количество попыток широковещательной
рассылки о местонахождении абонента:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Количество карт:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Количество событий:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Наличие считывателей и кнопок &quot;Выход&quot;: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Считыватель 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Считыватель 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Считыватель 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Считыватель 4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Кнопка 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Кнопка 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Кнопка 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Кнопка 4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Конфигурация датчиков: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Датчик 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Датчик 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Датчик 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Датчик 4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Датчик перехода на
резервное питание:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Датчик вскрытия корпуса:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TVartekEditForm</name>
    <message>
        <source>Параметры контроллера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>   Параметры контроллера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Наименование:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подключение:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Последовательное</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ethernet (UDP)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Порт:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Код авторизации:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Принять</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TVartekSearchForm</name>
    <message>
        <source>Поиск контроллеров</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>   Поиск контроллеров в сети</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Добавить выбранное</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VartekDownloadForm</name>
    <message>
        <source>Получить конфигурацию</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Получение конфигурации из контроллера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контроллер:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выполнение:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VartekEventsForm</name>
    <message>
        <source>Журнал событий</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Журнал событий контроллера - </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>font-weight: bold;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Задать фильтр</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Печатать отчет</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Экспорт в CSV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VartekTimeForm</name>
    <message>
        <source>Время контроллера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Установка часов контроллера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контроллер:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Дата и время контроллера:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Дата и время компьютера:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Установить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Установить по часам компьютера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VartekUpgradeForm</name>
    <message>
        <source>Обновление прошивки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Обновление прошивки контроллера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контроллер:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выполнение:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Обновить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VartekUploadForm</name>
    <message>
        <source>Передать конфигурацию</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Передача конфигурации в контроллер</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контроллер:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выполнение:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VartekUploadTypeForm</name>
    <message>
        <source>Передать конфигурацию</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Передача конфигурации в контроллер</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контроллер:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Полная загрузка конфигурации</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Только изменения</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Кроме сетевых настроек и параметров авторизации</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выполнить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
