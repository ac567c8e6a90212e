// The customer's pick page: a live view of one project over the pick
// server's WebSocket (snapshots and patches), marks in the project's pick
// mode, tags and remarks when the photographer allows them, packages, the
// quota, confirmation and its revocation.
"use strict";
(function () {
  const { el, clear, toast, yuan, photo, UNAVAILABLE } = window.ZV;
  const TOKEN_INVALID = 4001;
  const S = {
    route: null, ws: null, retry: 0, retryTimer: 0, closedForGood: false,
    projectName: "", phase: 0, settings: {}, photos: [], byId: new Map(), revision: 0,
    selectedPackages: new Set(), filter: "all", viewer: null, editing: null,
  };

  // ---- the quota rules, as the desktop and the server apply them ----
  function quota() {
    const s = S.settings;
    return {
      upsellEnabled: Number(s.upsellEnabled) || 0,
      perPhoto: Number(s.upsellPerPhotoExtraCents) || 0,
      base: s.baseSelectableCount === null || s.baseSelectableCount === undefined ? null : Number(s.baseSelectableCount),
    };
  }
  function packages() { return S.settings.upsellPackages || []; }
  function starMode() { return Number(S.settings.pickMode) !== 0; }
  function passMode() { return !starMode() && Number(S.settings.isPassMode) > 0; }
  function isMarked(p) { return starMode() ? (p.stars > 0 || p.flag > 0) : p.status === 1; }
  function pickedCount() { let n = 0; for (const p of S.photos) if (isMarked(p)) n++; return n; }
  function extraCount(n, q) { return q.base === null ? 0 : Math.max(0, n - q.base); }
  function covered(sel) {
    let c = 0;
    for (const p of packages()) if (sel.has(p.id) && p.photoCount > 0) c += p.photoCount;
    return c;
  }
  function totalCents(n) {
    const q = quota();
    if (q.upsellEnabled <= 0) return 0;
    if (!packages().length && q.perPhoto <= 0) return 0;
    const extra = extraCount(n, q);
    if (!S.selectedPackages.size) return q.perPhoto * extra;
    let sum = 0;
    for (const p of packages()) if (S.selectedPackages.has(p.id)) sum += p.priceCents;
    return sum + q.perPhoto * Math.max(0, extra - covered(S.selectedPackages));
  }
  function bigN() {
    const q = quota();
    if (q.base === null) return S.photos.length;
    const nothingToBuy = !packages().length && q.perPhoto <= 0;
    if (q.upsellEnabled <= 0 || nothingToBuy) return q.base;
    return S.photos.length;
  }
  function confirmRefusal(n) {
    const q = quota();
    const zeroBase = q.base === 0;
    if (n >= 1 && zeroBase && q.perPhoto <= 0 && !packages().length) return "当前选片方案无法确认，请联系摄影师";
    const needsPackage = q.upsellEnabled > 0 && q.perPhoto <= 0 && zeroBase && packages().length && extraCount(n, q) > 0;
    if (!needsPackage) return null;
    if (!S.selectedPackages.size) return "请先选择优惠套餐";
    if (covered(S.selectedPackages) < extraCount(n, q)) return "所选套餐包含张数不足，请补充套餐或调整选片";
    return null;
  }
  function confirmed() { return S.phase === 2 || S.phase === 3; }
  function requiredIds() { return packages().filter((p) => p.isRequired > 0).map((p) => p.id); }

  // ---- the connection ----
  function wsUrl() {
    const r = S.route;
    // The pick server's WebSocket port beside the page's; a test server may name another.
    const port = /^\d{1,5}$/.test(r.query.get("wsPort") || "") ? r.query.get("wsPort") : "9875";
    return "ws://" + location.hostname + ":" + port + "/pick/ws?projectId=" + encodeURIComponent(r.projectId) +
      "&t=" + encodeURIComponent(r.token);
  }
  function connect() {
    clearTimeout(S.retryTimer);
    setStatus(S.retry ? "正在重新连接…" : "正在连接…", "wait");
    const ws = new WebSocket(wsUrl());
    S.ws = ws;
    ws.onopen = () => { S.retry = 0; };
    ws.onmessage = (e) => {
      let m;
      try { m = JSON.parse(e.data); } catch (_) { return; }
      onMessage(m);
    };
    ws.onclose = (e) => {
      if (S.ws !== ws) return;
      S.ws = null;
      window.pickClosed = { code: e.code, reason: e.reason };
      if (e.code === TOKEN_INVALID) {
        S.closedForGood = true;
        window.ZV.fatal("选片链接已失效", "链接已过期或已被摄影师撤销，请联系摄影师获取新的链接");
        return;
      }
      S.retry++;
      const wait = Math.min(10000, 1000 * Math.pow(2, Math.min(S.retry - 1, 4)));
      setStatus("连接已断开，" + Math.round(wait / 1000) + " 秒后重新连接…", "error");
      S.retryTimer = setTimeout(connect, wait);
    };
  }
  function send(message) {
    if (!S.ws || S.ws.readyState !== WebSocket.OPEN) {
      toast("连接未就绪，操作未保存，请稍候重试", "error");
      return false;
    }
    S.ws.send(JSON.stringify(message));
    return true;
  }
  function onMessage(m) {
    if (m.type === "snapshot") {
      S.projectName = m.projectName || "";
      S.phase = Number(m.pickPhase) || 0;
      S.settings = m.settings || {};
      S.photos = m.photos || [];
      S.byId = new Map(S.photos.map((p) => [p.id, p]));
      S.revision = m.revision;
      S.selectedPackages = new Set(S.settings.selectedUpsellPackageIds || []);
      for (const id of requiredIds()) S.selectedPackages.add(id);
      window.pickSnapshots = (window.pickSnapshots || 0) + 1;
      setStatus("", "ok");
      render();
    } else if (m.type === "patch") {
      if (m.revision < S.revision) return;
      for (const p of m.photos || []) {
        const old = S.byId.get(p.id);
        if (!old) continue;
        Object.assign(old, p);
        renderTile(old);
      }
      window.pickPatches = (window.pickPatches || 0) + 1;
      renderBar();
    } else if (m.type === "error") {
      toast(m.message || "操作未成功", "error");
    }
  }

  // ---- marks ----
  function setStatus_(p, status) { send({ type: "setStatus", imageId: p.id, status }); }
  function setStars(p, stars) { send({ type: "setStars", imageId: p.id, stars: p.stars === stars ? 0 : stars }); }
  function setFlag(p, flag) { send({ type: "setFlag", imageId: p.id, flag: p.flag === flag ? 0 : flag }); }

  function thumbUrl(p) {
    const r = S.route;
    return "/pick/api/thumb?projectId=" + encodeURIComponent(r.projectId) + "&id=" + p.id + "&t=" +
      encodeURIComponent(r.token) + "&wm=" + encodeURIComponent(S.settings.wmRevision || 0);
  }

  // ---- rendering ----
  let statusNode = null;
  function setStatus(text, kind) {
    if (!statusNode) return;
    statusNode.textContent = text;
    statusNode.className = "conn " + kind;
    statusNode.hidden = !text;
  }

  function render() {
    const app = clear(document.getElementById("app"));
    document.title = (S.projectName || "在线选片") + " · 选片";
    statusNode = el("div", { class: "conn", id: "conn", hidden: true });
    const modeName = starMode() ? "星标模式" : passMode() ? "汰片模式" : "勾选模式";
    const head = el("header", { class: "topbar" }, [
      el("div", { class: "title" }, [
        el("span", { class: "name", id: "projectName", text: S.projectName }),
        el("span", { class: "phase phase-" + S.phase, id: "phase", text: ["待选片", "选片中", "已选片", "已完成"][S.phase] || "待选片" }),
        el("span", { class: "mode", id: "mode", text: modeName }),
      ]),
      el("div", { class: "filters" }, [
        filterButton("all", "全部"),
        filterButton("picked", starMode() ? "已标记" : passMode() ? "保留" : "已选"),
      ]),
    ]);
    const grid = el("main", { class: "grid", id: "grid" });
    const bar = el("footer", { class: "dock", id: "dock" });
    app.append(head, statusNode, grid, bar);
    renderGrid();
    renderBar();
  }

  function filterButton(key, label) {
    return el("button", {
      class: "seg" + (S.filter === key ? " on" : ""), "data-filter": key, text: label,
      onclick: () => { S.filter = key; render(); },
    });
  }

  function renderGrid() {
    const grid = document.getElementById("grid");
    if (!grid) return;
    clear(grid);
    const shown = S.photos.filter((p) => S.filter === "all" || isMarked(p));
    if (!shown.length) {
      grid.appendChild(el("div", { class: "empty", text: S.photos.length ? "没有符合条件的照片" : "摄影师还没有上传照片" }));
      return;
    }
    for (const p of shown) grid.appendChild(tile(p));
  }

  function tile(p) {
    const node = el("figure", { class: "tile", id: "photo-" + p.id, "data-id": p.id });
    fillTile(node, p);
    return node;
  }

  function renderTile(p) {
    const node = document.getElementById("photo-" + p.id);
    if (!node) {
      if (S.filter !== "all" && isMarked(p)) renderGrid();
      return;
    }
    if (S.filter !== "all" && !isMarked(p)) { node.remove(); return; }
    clear(node);
    fillTile(node, p);
  }

  function fillTile(node, p) {
    node.classList.toggle("marked", isMarked(p));
    node.classList.toggle("passed", passMode() && p.status !== 1);
    const ratio = p.width > 0 && p.height > 0 ? p.width / p.height : 1.5;
    const img = photo({ class: "thumb", loading: "lazy", alt: p.name, src: thumbUrl(p), draggable: false });
    const frame = el("div", { class: "frame", style: "aspect-ratio:" + ratio, onclick: () => openViewer(p) }, [img]);
    if (p.recommended > 0) frame.appendChild(el("span", { class: "badge rec", text: "推荐" }));
    if (p.flag === 1) frame.appendChild(el("span", { class: "badge accept", text: "留用" }));
    if (p.flag === 2) frame.appendChild(el("span", { class: "badge reject", text: "排除" }));
    const controls = el("div", { class: "controls" });
    if (starMode()) {
      const stars = el("div", { class: "stars", role: "group", "aria-label": "星级" });
      for (let i = 1; i <= 5; i++) {
        stars.appendChild(el("button", {
          class: "star" + (p.stars >= i ? " on" : ""), "data-star": i, title: i + " 星", text: "★",
          onclick: () => setStars(p, i),
        }));
      }
      controls.append(stars,
        el("button", { class: "flag accept" + (p.flag === 1 ? " on" : ""), "data-flag": 1, text: "留用", onclick: () => setFlag(p, 1) }),
        el("button", { class: "flag reject" + (p.flag === 2 ? " on" : ""), "data-flag": 2, text: "排除", onclick: () => setFlag(p, 2) }));
    } else if (passMode()) {
      const kept = p.status === 1;
      controls.appendChild(el("button", {
        class: "pick pass" + (kept ? "" : " on"), "data-action": "pass", text: kept ? "淘汰" : "已淘汰 · 恢复",
        onclick: () => setStatus_(p, kept ? 0 : 1),
      }));
    } else {
      const on = p.status === 1;
      controls.appendChild(el("button", {
        class: "pick check" + (on ? " on" : ""), "data-action": "check", text: on ? "✓ 已选" : "选择",
        onclick: () => setStatus_(p, on ? 0 : 1),
      }));
    }
    if (Number(S.settings.statusTags) > 0 || Number(S.settings.statusRemark) > 0) {
      controls.appendChild(el("button", { class: "note", "data-action": "note", text: "标签/备注", onclick: () => openNotes(p) }));
    }
    const caption = el("figcaption", {}, [el("span", { class: "fname", text: p.name })]);
    const tags = (p.tags || "").split(",").filter(Boolean);
    if (tags.length || p.remark) {
      caption.appendChild(el("span", { class: "fnote", text: [tags.join(" · "), p.remark || ""].filter(Boolean).join(" ｜ ") }));
    }
    node.append(frame, controls, caption);
  }

  function renderBar() {
    const bar = document.getElementById("dock");
    if (!bar) return;
    clear(bar);
    const n = pickedCount();
    const total = totalCents(n);
    const count = el("div", { class: "count", id: "count" }, [
      starMode() ? "已标记 " : "已选 ", el("b", { text: String(n) }), " / " + bigN(),
    ]);
    bar.appendChild(count);
    if (total > 0) bar.appendChild(el("div", { class: "amount", id: "amount" }, ["合计 ", el("b", { text: yuan(total) })]));
    if (packages().length && Number(S.settings.upsellEnabled) > 0) {
      const chosen = packages().filter((p) => S.selectedPackages.has(p.id)).map((p) => p.name);
      bar.appendChild(el("button", {
        class: "ghost", id: "openPackages", text: chosen.length ? "套餐：" + chosen.join("、") : "选择套餐",
        onclick: openPackages,
      }));
    }
    bar.appendChild(el("div", { class: "spacer" }));
    if (confirmed()) {
      bar.appendChild(el("span", { class: "done", id: "confirmedNote", text: "已确认选片，摄影师会尽快处理" }));
      if (S.phase === 2) bar.appendChild(el("button", { class: "ghost", id: "revoke", text: "撤销确认", onclick: revoke }));
    } else {
      bar.appendChild(el("button", { class: "primary", id: "confirm", text: "确认选片", disabled: n === 0, onclick: confirmPick }));
    }
  }

  // ---- dialogs ----
  function modal(title, body, actions) {
    closeModal();
    const box = el("div", { class: "modal", id: "modal", role: "dialog", "aria-label": title }, [
      el("div", { class: "modal-title", text: title }), body, el("div", { class: "modal-actions" }, actions),
    ]);
    const shade = el("div", { class: "shade", id: "shade", onclick: (e) => { if (e.target === shade) closeModal(); } }, [box]);
    document.body.appendChild(shade);
    return box;
  }
  function closeModal() { const s = document.getElementById("shade"); if (s) s.remove(); }

  function openPackages() {
    const multi = Number(S.settings.upsellPackagesAllowMulti) >= 1;
    const pending = new Set(S.selectedPackages);
    const list = el("div", { class: "packages" });
    const draw = () => {
      clear(list);
      for (const p of packages()) {
        const required = p.isRequired > 0;
        const on = pending.has(p.id) || required;
        const row = el("label", { class: "package" + (on ? " on" : "") + (required ? " required" : ""), "data-package": p.id }, [
          el("input", {
            type: multi ? "checkbox" : "radio", name: "pkg", checked: on, disabled: required,
            onchange: () => {
              if (required) return;
              if (multi) { if (pending.has(p.id)) pending.delete(p.id); else pending.add(p.id); }
              else { pending.clear(); pending.add(p.id); }
              draw();
            },
          }),
          el("div", { class: "pkg-main" }, [
            el("div", { class: "pkg-name" }, [p.name, p.isRecommended > 0 ? el("span", { class: "tag", text: "推荐" }) : null,
              required ? el("span", { class: "tag req", text: "必选" }) : null]),
            el("div", { class: "pkg-meta", text: "含 " + p.photoCount + " 张" + ((p.services || []).length ? " · " + p.services.join("、") : "") }),
          ]),
          el("div", { class: "pkg-price" }, [el("b", { text: yuan(p.priceCents) }),
            p.strikePriceCents ? el("s", { text: yuan(p.strikePriceCents) }) : null]),
        ]);
        list.appendChild(row);
      }
    };
    draw();
    modal("选择套餐", list, [
      el("button", { class: "ghost", text: "取消", onclick: closeModal }),
      el("button", {
        class: "primary", id: "savePackages", text: "确定",
        onclick: () => {
          for (const id of requiredIds()) pending.add(id);
          if (send({ type: "setSelectedUpsellPackages", packageIds: Array.from(pending) })) {
            S.selectedPackages = pending;
            renderBar();
            closeModal();
          }
        },
      }),
    ]);
  }

  function confirmPick() {
    const n = pickedCount();
    const refusal = confirmRefusal(n);
    if (refusal) { toast(refusal, "error"); if (refusal === "请先选择优惠套餐") openPackages(); return; }
    const total = totalCents(n);
    const body = el("div", { class: "summary" }, [
      el("div", {}, [(starMode() ? "已标记 " : "已选 ") + n + " 张"]),
      total > 0 ? el("div", {}, ["合计 ", el("b", { text: yuan(total) })]) : null,
      el("div", { class: "hint", text: "确认后摄影师将按你的选择处理照片" }),
    ]);
    modal("确认选片", body, [
      el("button", { class: "ghost", text: "再看看", onclick: closeModal }),
      el("button", {
        class: "primary", id: "confirmYes", text: "确认",
        onclick: () => { if (send({ type: "confirmPick", selectedPackageIds: Array.from(S.selectedPackages) })) closeModal(); },
      }),
    ]);
  }

  function revoke() {
    modal("撤销确认", el("div", { class: "hint", text: "撤销后可以继续修改选片，修改完请重新确认" }), [
      el("button", { class: "ghost", text: "取消", onclick: closeModal }),
      el("button", { class: "primary", id: "revokeYes", text: "撤销", onclick: () => { if (send({ type: "revokePick" })) closeModal(); } }),
    ]);
  }

  function openNotes(p) {
    const offered = (S.settings.tags || "").split(",").map((t) => t.trim()).filter(Boolean);
    const tagsOn = Number(S.settings.statusTags) > 0;
    const remarkOn = Number(S.settings.statusRemark) > 0;
    const chosen = new Set((p.tags || "").split(",").filter(Boolean));
    const chips = el("div", { class: "chips" });
    const draw = () => {
      clear(chips);
      for (const t of offered) {
        chips.appendChild(el("button", {
          class: "chip" + (chosen.has(t) ? " on" : ""), text: t,
          onclick: () => { if (chosen.has(t)) chosen.delete(t); else chosen.add(t); draw(); },
        }));
      }
    };
    draw();
    const remark = el("textarea", { id: "remark", maxLength: 1000, placeholder: "写给摄影师的备注", value: p.remark || "" });
    const body = el("div", { class: "notes" }, [
      tagsOn && offered.length ? el("div", { class: "label", text: "标签" }) : null,
      tagsOn && offered.length ? chips : null,
      remarkOn ? el("div", { class: "label", text: "备注" }) : null,
      remarkOn ? remark : null,
    ]);
    modal(p.name, body, [
      el("button", { class: "ghost", text: "取消", onclick: closeModal }),
      el("button", {
        class: "primary", id: "saveNotes", text: "保存",
        onclick: () => {
          const m = { type: "setTagsRemark", imageId: p.id };
          if (tagsOn) m.tags = offered.filter((t) => chosen.has(t)).join(",");
          if (remarkOn) m.remark = remark.value;
          if (send(m)) closeModal();
        },
      }),
    ]);
  }

  function openViewer(p) {
    const list = S.photos.filter((x) => S.filter === "all" || isMarked(x));
    let i = Math.max(0, list.indexOf(p));
    const missing = el("div", { class: "unavailable big", role: "img", text: UNAVAILABLE, hidden: true });
    const seen = (ok) => { img.hidden = !ok; missing.hidden = ok; };
    const img = el("img", { class: "big", alt: "", onerror: () => seen(false), onload: () => seen(true) });
    const name = el("div", { class: "viewer-name" });
    const show = () => { seen(true); img.src = thumbUrl(list[i]); img.alt = list[i].name; name.textContent = list[i].name + "  (" + (i + 1) + "/" + list.length + ")"; };
    const shade = el("div", { class: "viewer", id: "viewer", onclick: (e) => { if (e.target === shade) shade.remove(); } }, [
      el("button", { class: "nav prev", text: "‹", onclick: () => { i = (i + list.length - 1) % list.length; show(); } }),
      img,
      missing,
      el("button", { class: "nav next", text: "›", onclick: () => { i = (i + 1) % list.length; show(); } }),
      el("button", { class: "nav close", text: "×", onclick: () => shade.remove() }),
      name,
    ]);
    show();
    document.body.appendChild(shade);
  }

  window.ZVPick = {
    start(route) {
      S.route = route;
      clear(document.getElementById("app")).appendChild(el("div", { class: "boot", text: "正在连接…" }));
      connect();
    },
    state: S,
  };
})();
