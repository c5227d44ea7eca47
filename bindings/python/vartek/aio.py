"""asyncio helpers: tick the server from the event loop.

    async with vartek.aio.Ticker(ctl):
        ev = await vartek.aio.wait_for(ctl, vartek.CfgEvent, timeout=5)

    actl = vartek.aio.AsyncControl(ctl)
    when = await actl.get_time(1)
    async for ev in actl.follow_events(1): ...

The object belongs to the loop's thread; every call stays on it.
"""
from __future__ import annotations

import asyncio
import datetime
from typing import Any, AsyncGenerator, Callable, Generator, List, Optional, Tuple, TypeVar, Union

from .control import ALL, Control
from .enums import ReaderMode
from .events import (BY_NAME, AuthEvent, CellEvent, CfgEvent, Event, HolidayEvent, JournalEvent, LinkEvent,
                     NetCfgEvent, RdrCfgEvent, StateEvent, TimeZoneEvent)

T = TypeVar("T")


class _Driver:
    """Ticks one control from one loop; shared by every Ticker of that control."""

    def __init__(self, ctl: Control, interval: float):
        self.ctl = ctl
        self.interval = interval
        self.users = 0
        self.error: Optional[BaseException] = None
        self._task: Optional[asyncio.Task[None]] = None
        self._fd: Optional[int] = None

    def start(self) -> None:
        loop = asyncio.get_running_loop()
        if self.ctl.own_timer:
            self._fd = self.ctl.timer_fd()
            loop.add_reader(self._fd, self._pump)
        else:
            self._task = loop.create_task(self._run())

    def _pump(self) -> None:
        try:
            self.ctl.pump(0)
        except BaseException as e:  # kept and raised by Ticker.stop()
            self.error = e

    async def _run(self) -> None:
        while not self.ctl.closed:
            try:
                self.ctl.tick()
            except Exception as e:  # kept and raised by Ticker.stop()
                self.error = e
                return
            await asyncio.sleep(self.interval)

    async def stop(self) -> None:
        if self._fd is not None:
            asyncio.get_running_loop().remove_reader(self._fd)
            self._fd = None
        if self._task is not None:
            self._task.cancel()
            try:
                await self._task
            except asyncio.CancelledError:
                pass
            self._task = None


class Ticker:
    """Ticks ``ctl`` from the running loop: every ``interval`` seconds
    (default: the control's tick_interval), or, with the server's own timer
    on, whenever its timer descriptor is readable.

    Tickers of one control may nest (``wait_for`` inside ``async with
    Ticker(ctl)``): they share one driver, which runs while any is open.
    """

    def __init__(self, ctl: Control, interval: Optional[float] = None):
        self.ctl = ctl
        self.interval = ctl.tick_interval if interval is None else interval
        self._driver: Optional[_Driver] = None

    @property
    def error(self) -> Optional[BaseException]:
        """What a tick (an event callback) raised, until stop() raises it."""
        return self._driver.error if self._driver else None

    def start(self) -> None:
        driver = getattr(self.ctl, "_aio_driver", None)
        if driver is None:
            driver = _Driver(self.ctl, self.interval)
            driver.start()
            setattr(self.ctl, "_aio_driver", driver)
        driver.users += 1
        self._driver = driver

    async def stop(self) -> None:
        """Stops ticking (when no other Ticker of the control is open); raises what a tick raised."""
        driver, self._driver = self._driver, None
        if driver is None:
            return
        driver.users -= 1
        if driver.users == 0:
            setattr(self.ctl, "_aio_driver", None)
            await driver.stop()
        if driver.error is not None:
            e, driver.error = driver.error, None
            raise e

    async def __aenter__(self) -> "Ticker":
        self.start()
        return self

    async def __aexit__(self, *exc: Any) -> None:
        await self.stop()


async def events(ctl: Control, timeout: Optional[float] = 5.0,
                 kind: Union[type[Event], str, None] = None) -> AsyncGenerator[Event, None]:
    """Yields events for ``timeout`` seconds (None: forever) while ticking from the loop."""
    if isinstance(kind, str):
        kind = BY_NAME[kind]
    loop = asyncio.get_running_loop()
    end = None if timeout is None else loop.time() + timeout
    async with Ticker(ctl) as ticker:
        while True:
            for ev in ctl.pending():
                if kind is None or isinstance(ev, kind):
                    yield ev
            if ticker.error is not None or (end is not None and loop.time() >= end):
                return
            await asyncio.sleep(min(ticker.interval, 0.05) if ticker.interval > 0 else 0)


async def wait_for(ctl: Control, kind: Union[type[Event], str, None] = None,
                   predicate: Optional[Callable[[Any], bool]] = None, timeout: float = 5.0) -> Any:
    """The first event of ``kind`` matching ``predicate``; TimeoutError when none comes in time."""
    gen = events(ctl, timeout, kind)
    try:
        async for ev in gen:
            if predicate is None or predicate(ev):
                return ev
    finally:
        await gen.aclose()
    raise TimeoutError(f"no {getattr(kind, '__name__', kind) or 'event'} within {timeout} s")


class AsyncControl:
    """The reads and the journal follower of a :class:`Control` for asyncio:
    ``await actl.get_time(1)``, ``async for ev in actl.follow_events(1)``.
    While one waits, the control is ticked from the running loop."""

    def __init__(self, ctl: Control):
        self.ctl = ctl

    async def _drive(self, gen: Generator[None, None, T]) -> T:
        if self.ctl._firing:
            raise RuntimeError("a read waits for ticks and cannot run inside an event callback; use request()")
        async with Ticker(self.ctl) as ticker:
            try:
                while True:
                    next(gen)
                    await asyncio.sleep(max(ticker.interval, 0.001))
            except StopIteration as stop:
                return stop.value  # type: ignore[no-any-return]
            finally:
                gen.close()

    async def get_status(self, id: int, *, timeout: Optional[float] = None) -> StateEvent:
        return await self._drive(self.ctl._g_status(id, timeout))

    async def get_reader_modes(self, id: int, *, timeout: Optional[float] = None
                               ) -> Tuple[Union[ReaderMode, int], ...]:
        return await self._drive(self.ctl._g_reader_modes(id, timeout))

    async def get_version(self, id: int, *, timeout: Optional[float] = None) -> int:
        return await self._drive(self.ctl._g_version(id, timeout))

    async def get_time(self, id: int, *, timeout: Optional[float] = None) -> datetime.datetime:
        return await self._drive(self.ctl._g_time(id, timeout))

    async def get_cells(self, id: int, first: int = 1, count: int = 1, *, timeout: Optional[float] = None
                        ) -> List[CellEvent]:
        return await self._drive(self.ctl._g_cells(id, first, count, timeout))

    async def get_events(self, id: int, start_sn: int, count: int = 1, *, timeout: Optional[float] = None
                         ) -> List[JournalEvent]:
        return await self._drive(self.ctl._g_events(id, start_sn, count, timeout))

    async def get_holidays(self, id: int, h_num: int = ALL, *, timeout: Optional[float] = None
                           ) -> List[HolidayEvent]:
        return await self._drive(self.ctl._g_table("GetHolidays", id, h_num, HolidayEvent, timeout))

    async def get_time_zone(self, id: int, tz_num: int, *, timeout: Optional[float] = None) -> List[TimeZoneEvent]:
        return await self._drive(self.ctl._g_table("GetTimeZone", id, tz_num, TimeZoneEvent, timeout))

    async def get_rdr_cfg(self, id: int, rdr_num: int = ALL, *, timeout: Optional[float] = None
                          ) -> List[RdrCfgEvent]:
        return await self._drive(self.ctl._g_table("GetRdrCfg", id, rdr_num, RdrCfgEvent, timeout))

    async def get_cfg(self, id: int, *, timeout: Optional[float] = None) -> CfgEvent:
        return await self._drive(self.ctl._one("GetCfg", id, (), CfgEvent, timeout))

    async def get_net_cfg(self, id: int, *, timeout: Optional[float] = None) -> NetCfgEvent:
        return await self._drive(self.ctl._one("GetNetCfg", id, (), NetCfgEvent, timeout))

    async def get_link(self, id: int, link_num: int = ALL, *, timeout: Optional[float] = None) -> List[LinkEvent]:
        return await self._drive(self.ctl._g_table("GetLink", id, link_num, LinkEvent, timeout))

    async def get_locat(self, id: int, cell_num: int, *, timeout: Optional[float] = None) -> int:
        return await self._drive(self.ctl._g_locat(id, cell_num, timeout))

    async def get_auth(self, id: int, auth_num: int = ALL, *, timeout: Optional[float] = None) -> List[AuthEvent]:
        return await self._drive(self.ctl._g_table("GetAuth", id, auth_num, AuthEvent, timeout))

    async def get_ip_list(self, id: int, *, timeout: Optional[float] = None) -> Tuple[str, ...]:
        return await self._drive(self.ctl._g_ip_list(id, timeout))

    async def follow_events(self, id: int, since_sn: Optional[int] = None, *, timeout: Optional[float] = None,
                            on_lost: Optional[Callable[[int, int], None]] = None
                            ) -> AsyncGenerator[JournalEvent, None]:
        """As :meth:`Control.follow_events`, ticking from the running loop."""
        gen = self.ctl._follow_gen(id, since_sn, timeout, on_lost)
        async with Ticker(self.ctl) as ticker:
            try:
                for ev in gen:
                    if ev is None:
                        await asyncio.sleep(max(ticker.interval, 0.001))
                    else:
                        yield ev
            finally:
                gen.close()
