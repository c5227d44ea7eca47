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


class Ticker:
    """Ticks ``ctl`` from the running loop: every ``interval`` seconds
    (default: the control's tick_interval), or, with the server's own timer
    on, whenever its timer descriptor is readable."""

    def __init__(self, ctl: Control, interval: Optional[float] = None):
        self.ctl = ctl
        self.interval = ctl.tick_interval if interval is None else interval
        self._task: Optional[asyncio.Task[None]] = None
        self._fd: Optional[int] = None
        self.error: Optional[BaseException] = None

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
        except BaseException as e:  # kept and raised by stop()
            self.error = e

    async def _run(self) -> None:
        while not self.ctl.closed:
            try:
                self.ctl.tick()
            except Exception as e:  # kept and raised by stop()
                self.error = e
                return
            await asyncio.sleep(self.interval)

    async def stop(self) -> None:
        """Stops ticking; raises what a tick (an event callback) raised."""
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
        if self.error is not None:
            e, self.error = self.error, None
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
