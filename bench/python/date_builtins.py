#!/usr/bin/env python3
"""The anchor of BM_DateBuiltins: one round of the same date work with datetime per iteration
(create a date-time, add a month with the same overflow into the next month, read six fields,
format with %c), and how many rounds it does per second. Usage: date_builtins.py [seconds]"""
import calendar
import datetime
import sys
import time

UTC = datetime.timezone.utc


def add_month(d):
    # The runner's calendar normalises 31 January + 1 month to 3 March, as timegm does.
    month = d.month + 1
    year = d.year + (month - 1) // 12
    month = (month - 1) % 12 + 1
    first = datetime.datetime(year, month, 1, d.hour, d.minute, d.second, tzinfo=UTC)
    return first + datetime.timedelta(days=d.day - 1)


def one(day):
    d = datetime.datetime(2021, 1, 1 + day % 28, 12, 30, 15, tzinfo=UTC)
    value = (calendar.timegm(d.timetuple()) + 0.5) / 86400 + 25569
    seconds = int((value - 25569) * 86400)
    d = add_month(datetime.datetime.fromtimestamp(seconds, UTC))
    value = (calendar.timegm(d.timetuple()) + 0.5) / 86400 + 25569
    d = datetime.datetime.fromtimestamp(int((value - 25569) * 86400), UTC)
    total = d.year + d.month + d.day + d.hour + d.minute + d.second
    return total, d.strftime("%c")


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 3.0
    done = 0
    start, cpu = time.perf_counter(), time.process_time()
    while time.perf_counter() - start < seconds:
        one(done)
        done += 1
    elapsed, cpu = time.perf_counter() - start, time.process_time() - cpu
    print("python date_builtins: %.0f rounds/s, %.2f us wall, %.2f us CPU each"
          % (done / cpu, 1e6 * elapsed / done, 1e6 * cpu / done))


if __name__ == "__main__":
    main()
