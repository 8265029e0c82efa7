// Run by the reader in its own world of the document that holds the road, after each pass: makes sure
// that every element added to or taken from that document (and the frames it reads with it) calls the
// reader's binding, so that a new hand is read at once rather than at the next second. The first change
// after a quiet spell is reported at once; further ones within 50 ms of a report are gathered into one
// report at the end of those 50 ms, so a page that redraws without pause wakes the reader at most 20
// times a second. Texts and attributes that change are left alone: tables rewrite their clocks and counters
// many times a second, and a road grows by elements. Idempotent; true when the document is watched,
// false when the binding is not in this world yet.
(function () {
    const notify = globalThis.orvaneRoadChanged;
    if (typeof notify !== 'function') return false;
    let state = globalThis.__orvaneRoadWatch;
    if (!state) {
        state = { seen: new WeakSet(), due: false, reportedAt: -Infinity, observer: null };
        const addsOrTakesElements = function (records) {
            for (const record of records) {
                for (const node of record.addedNodes) if (node.nodeType === 1) return true;
                for (const node of record.removedNodes) if (node.nodeType === 1) return true;
            }
            return false;
        };
        state.observer = new MutationObserver(function (records) {
            if (state.due || !addsOrTakesElements(records)) return;
            const report = function () {
                state.due = false;
                state.reportedAt = performance.now();
                notify('');
            };
            const wait = state.reportedAt + 50 - performance.now();
            if (wait <= 0) return report();
            state.due = true;
            setTimeout(report, wait);
        });
        globalThis.__orvaneRoadWatch = state;
    }
    const options = { subtree: true, childList: true };
    const watch = function (doc, depth) {
        if (!doc || depth > 4) return;
        if (!state.seen.has(doc)) {
            state.seen.add(doc);
            state.observer.observe(doc, options);
        }
        for (const frame of doc.querySelectorAll('iframe, frame')) {
            let inner = null;
            try {
                inner = frame.contentDocument;
            } catch (e) {
                inner = null;
            }
            watch(inner, depth + 1);
        }
    };
    watch(document, 0);
    return true;
})()
