// Run by the reader in its own world of the document that holds the road, after each pass: makes sure
// that every change of that document (and of the frames it reads with it) calls the reader's binding,
// at most once per 50 ms, so that a new hand is read at once rather than at the next second.
// Idempotent; true when the document is watched, false when the binding is not in this world yet.
(function () {
    const notify = globalThis.orvaneRoadChanged;
    if (typeof notify !== 'function') return false;
    let state = globalThis.__orvaneRoadWatch;
    if (!state) {
        state = { seen: new WeakSet(), due: false, observer: null };
        state.observer = new MutationObserver(function () {
            if (state.due) return;
            state.due = true;
            setTimeout(function () {
                state.due = false;
                notify('');
            }, 50);
        });
        globalThis.__orvaneRoadWatch = state;
    }
    const options = { subtree: true, childList: true, attributes: true, characterData: true };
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
