"""asyncio helpers: tick the server from the event loop.

    async with vartek.aio.Ticker(ctl):
        ev = await vartek.aio.wait_for(ctl, vartek.CfgEvent, timeout=5)

The object belongs to the loop's thread; every call stays on it.
"""
from __future__ import annotations

import asyncio
from typing import Any, AsyncIterator, Callable, Optional, Union

from .control import Control
from .events import BY_NAME, Event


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
                 kind: Union[type[Event], str, None] = None) -> AsyncIterator[Event]:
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
