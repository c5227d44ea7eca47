"""Codes of the controller as IntEnums: accepted wherever an integer is, and
used in the values reads return."""
from __future__ import annotations

import enum
from typing import Type, TypeVar, Union

_T = TypeVar("_T", bound=enum.IntEnum)


class ReaderMode(enum.IntEnum):
    """Mode of a reader; UNCHANGED only in set_rdr_modes."""
    UNCHANGED = 0
    CARD = 1
    COMMON_CODE = 2
    CARD_OR_PIN = 3
    CARD_AND_PIN = 4
    PIN = 5
    UNLOCKED = 6
    LOCKED = 7
    CARD_READING = 8  #: presented cards go to the journal (enrolment)


class RelayCommand(enum.IntEnum):
    """What relay_control does with a relay."""
    OFF = 1
    ON = 2
    PULSE = 3  #: on for the pulse duration (tenths of a second)


class AccessDecision(enum.IntEnum):
    """The host's answer to an access request: grant, or the refusal's reason
    (journaled as the event of the same code)."""
    GRANT = 0
    DENY_COMMON_CODE = 1
    DENY_ACCESS_LEVEL = 2
    DENY_CARD_NUMBER = 3
    DENY_PIN = 4
    DENY_ANTIPASSBACK = 5
    DENY_EXPIRED = 6
    DENY_USE_LIMIT = 7
    DENY_LOST_CARD = 8


class EventCode(enum.IntEnum):
    """Code of a journal record."""
    ACCESS_GRANTED = 0
    DENIED_COMMON_CODE = 1
    DENIED_ACCESS_LEVEL = 2
    DENIED_CARD_NUMBER = 3
    DENIED_PIN = 4
    DENIED_ANTIPASSBACK = 5
    DENIED_EXPIRED = 6
    DENIED_USE_LIMIT = 7
    DENIED_LOST_CARD = 8
    ACCESS_UNDER_DURESS = 9
    CODE_GUESSING = 10
    ALARM = 11
    ALARM_CANCELLED = 12
    RELAY_ON = 13
    RELAY_OFF = 14
    CABINET_OPENED = 15
    CABINET_CLOSED = 16
    POWER_FAILURE = 17
    POWER_RESTORED = 18
    READER_MODE_CHANGED = 19
    DOOR_FORCED = 20
    DOOR_FORCED_CANCELLED = 21
    DOOR_HELD_OPEN = 22
    DOOR_HELD_CANCELLED = 23
    AIRLOCK_RETURN = 24
    AIRLOCK_NOT_COMPLETED = 25
    EXIT_BUTTON = 26
    ACCESS_BY_COMMAND = 27
    DENIED_DURESS = 28
    ANTIPASSBACK_RESET = 32
    TIME_ZONE_ACTIVATED = 33
    TIME_ZONE_DEACTIVATED = 34
    PASSAGE_NOT_STARTED = 35
    PASSAGE_COMPLETED = 36
    FLASH_ERROR = 37
    RESTART = 38
    CARD_PRESENTED = 40  #: a card at a reader in CARD_READING mode; data: its number
    CARD_FOREIGN_FACILITY = 41


# Codes whose record data is the card number (when not 0).
CARD_EVENTS = frozenset({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 24, 25, 28, 35, 36, 40})


class ErrorCode(enum.IntEnum):
    """Why a controller refused a request."""
    WRONG_PROTOCOL = -1  #: the device answers polls in another protocol
    INVALID_COMMAND = 0
    INVALID_DATA = 1
    INVALID_AUTH = 2
    NO_RIGHTS = 3


ERROR_TEXTS = {
    ErrorCode.WRONG_PROTOCOL: "wrong exchange protocol",
    ErrorCode.INVALID_COMMAND: "invalid command code",
    ErrorCode.INVALID_DATA: "invalid data",
    ErrorCode.INVALID_AUTH: "invalid authorization code",
    ErrorCode.NO_RIGHTS: "insufficient rights for the command",
}


def as_enum(kind: Type[_T], value: int) -> Union[_T, int]:
    """The member of ``kind`` for value, or the plain integer for a code it does not name."""
    try:
        return kind(value)
    except ValueError:
        return value
