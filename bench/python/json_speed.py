"""The anchor of the JSON benchmarks: Python's json module on the document that
vantor_bench --benchmark_filter=Json writes to /tmp/vantor_json_bench.json. Prints MB/s."""
import json, sys, time

path = sys.argv[1] if len(sys.argv) > 1 else '/tmp/vantor_json_bench.json'
text = open(path).read()
for name, fn, size in (('loads', lambda: json.loads(text), len(text)),
                       ('dumps', None, None)):
    if name == 'dumps':
        doc = json.loads(text)
        size = len(json.dumps(doc))
        fn = lambda: json.dumps(doc)
    best = None
    for _ in range(5):
        t = time.perf_counter(); n = 0
        while time.perf_counter() - t < 0.5:
            fn(); n += 1
        rate = size * n / (time.perf_counter() - t) / 1e6
        best = rate if best is None else max(best, rate)
    print(f'python json.{name}: {best:.1f} MB/s')
