-- Wireshark dissector for VARTEK controller frames: in the capture files of
-- the VARTEK programs (pcapng, link type LINKTYPE_USER0 = 147) and in live
-- UDP traffic (port 2048, and found by a strict check on any other port).
-- See README.md.

local vartek = Proto("vartek", "VARTEK controller protocol")

local bitops = bit32 or bit

local directions = { [0] = "request (host to controller)", [1] = "reply (controller to host)" }
local kinds = { [1] = "serial", [2] = "UDP" }
local verdicts = {
    [0] = "sent", [1] = "good", [2] = "bad FCS", [3] = "bad address", [4] = "bad data length",
    [5] = "incomplete", [6] = "no answer", [7] = "not accepted", [8] = "received",
    [9] = "stale",
}
local commands = {
    [0] = "Poll", [1] = "GetEvents", [2] = "AccessControl", [3] = "MaskInputs", [4] = "RelayCtl",
    [5] = "SetRdrModes", [6] = "GetCells", [7] = "SetCells", [8] = "GetTime", [9] = "SetTime",
    [10] = "GetHolidays", [11] = "SetHolidays", [12] = "GetTimeZone", [13] = "SetTimeZone",
    [14] = "GetRdrCfg", [15] = "SetRdrCfg", [16] = "GetCfg", [17] = "SetCfg", [18] = "GetNetCfg",
    [19] = "SetNetCfg", [20] = "GetLink", [21] = "SetLink", [22] = "GetMem", [23] = "SetMem",
    [24] = "GetLocat", [25] = "SetLocat", [26] = "GetAuth", [27] = "SetAuth", [28] = "GetIPList",
    [29] = "SetIPList", [30] = "Restart", [32] = "GetVersion", [127] = "Search",
}
local replies = {
    [0] = "Ok", [1] = "State", [2] = "Events", [3] = "AccessRequest", [4] = "Cells", [5] = "Time",
    [6] = "Holidays", [7] = "TimeZones", [8] = "RdrCfg", [9] = "Cfg", [10] = "Links", [11] = "Mem",
    [12] = "Auth", [13] = "IPList", [14] = "Locat", [15] = "Error", [16] = "NetCfg", [17] = "Version",
    [127] = "SearchAnswer",
}
local errors = {
    [0] = "invalid command code", [1] = "invalid data", [2] = "invalid authorization code",
    [3] = "insufficient rights",
}

local f = {}
local function add(key, field) f[key] = field end

-- Our capture record
add("version", ProtoField.uint8("vartek.rec.version", "Record version"))
add("direction", ProtoField.uint8("vartek.rec.direction", "Direction", base.DEC, directions))
add("kind", ProtoField.uint8("vartek.rec.channel", "Channel", base.DEC, kinds))
add("verdict", ProtoField.uint8("vartek.rec.verdict", "Verdict", base.DEC, verdicts))
add("flags", ProtoField.uint8("vartek.rec.flags", "Flags", base.HEX))
add("masked", ProtoField.bool("vartek.rec.masked", "Authorization bytes masked", 8, nil, 0x01))
add("fcsgood", ProtoField.bool("vartek.rec.fcs_good", "FCS good when captured", 8, nil, 0x02))
add("side", ProtoField.bool("vartek.rec.controller_side", "Captured by the controller side", 8, nil, 0x04))
add("busaddr", ProtoField.uint8("vartek.rec.bus_addr", "Bus address"))
add("wirelen", ProtoField.uint16("vartek.rec.wire_len", "Wire length"))
add("framelen", ProtoField.uint16("vartek.rec.frame_len", "Frame length"))
add("device", ProtoField.string("vartek.rec.device", "Serial device"))
add("hostip", ProtoField.ipv4("vartek.rec.host_ip", "Host address"))
add("hostport", ProtoField.uint16("vartek.rec.host_port", "Host port"))
add("ctlip", ProtoField.ipv4("vartek.rec.controller_ip", "Controller address"))
add("ctlport", ProtoField.uint16("vartek.rec.controller_port", "Controller port"))
add("wire", ProtoField.bytes("vartek.wire", "Frame as on the wire", base.SPACE))

-- Frame
add("start", ProtoField.uint8("vartek.start", "Start marker", base.HEX))
add("addr", ProtoField.uint8("vartek.addr", "Address"))
add("len", ProtoField.uint16("vartek.len", "Data length"))
add("cmd", ProtoField.uint8("vartek.cmd", "Command", base.DEC, commands))
add("reply", ProtoField.uint8("vartek.reply", "Reply", base.DEC, replies))
add("auth", ProtoField.bytes("vartek.auth", "Authorization block", base.SPACE))
add("data", ProtoField.bytes("vartek.data", "Data", base.SPACE))
add("fcs", ProtoField.uint16("vartek.fcs", "FCS", base.HEX))
add("fcsstatus", ProtoField.string("vartek.fcs.status", "FCS status"))
add("fcsbad", ProtoField.bool("vartek.fcs.bad", "FCS bad"))

-- Request and reply fields (shared names where the meaning is the same)
local u8, u16, u32 = ProtoField.uint8, ProtoField.uint16, ProtoField.uint32
add("startsn", u16("vartek.start_sn", "First event serial number"))
add("count", u8("vartek.count", "Count"))
add("card", u32("vartek.card", "Card number"))
add("reader", u8("vartek.reader", "Reader"))
add("acccode", u8("vartek.acc_code", "Access code"))
add("input", u8("vartek.input", "Input mask"))
add("relay", u8("vartek.relay", "Relay"))
add("relaycmd", u8("vartek.relay_cmd", "Relay command"))
add("pulse", u8("vartek.pulse", "Pulse duration"))
add("mode", u8("vartek.rdr_mode", "Reader mode"))
add("cellnum", u16("vartek.cellnum", "Cell number"))
add("index", u8("vartek.index", "Table index"))
add("datetime", ProtoField.string("vartek.datetime", "Date and time"))
add("memaddr", u32("vartek.mem_addr", "Memory address", base.HEX))
add("memsize", u16("vartek.mem_size", "Size"))
add("membytes", ProtoField.bytes("vartek.mem", "Memory"))
add("area", u8("vartek.area", "Area"))
add("restart", u8("vartek.restart_type", "Restart type"))
add("error", u8("vartek.error", "Error", base.DEC, errors))
add("version_", u16("vartek.version", "Version"))
add("csw", u8("vartek.state.csw", "Status byte", base.HEX))
add("iostat", u16("vartek.state.iostat", "I/O status", base.HEX))
add("iostatex", u8("vartek.state.iostatex", "I/O status 16-23", base.HEX))
add("firstev", u16("vartek.state.first_event", "First event"))
add("lastev", u16("vartek.state.last_event", "Last event"))
add("evcode", u8("vartek.event.code", "Event code"))
add("device_", u8("vartek.event.device", "Device"))
add("evdata", u32("vartek.event.data", "Event data"))
add("evsn", u16("vartek.event.sn", "Event serial number"))
add("record", ProtoField.bytes("vartek.record", "Record"))
add("cell", u16("vartek.cell.num", "Cell"))
add("cellflags", u8("vartek.cell.flags", "Cell flags", base.HEX))
add("activate", ProtoField.string("vartek.cell.activate", "Activate"))
add("deactivate", ProtoField.string("vartek.cell.deactivate", "Deactivate"))
add("pin", u16("vartek.cell.pin", "PIN"))
add("tz", u8("vartek.cell.tz", "Time zone of reader"))
add("uselimit", u8("vartek.cell.use_limit", "Use limit"))
add("hnum", u8("vartek.holiday.num", "Holiday"))
add("hflags", u8("vartek.holiday.flags", "Holiday flags", base.HEX))
add("hdate", ProtoField.string("vartek.holiday.date", "Holiday date"))
add("tznum", u8("vartek.tz.num", "Time zone"))
add("tzint", ProtoField.string("vartek.tz.interval", "Interval"))
add("rdrnum", u8("vartek.rdr.num", "Reader"))
add("rdrtype", u8("vartek.rdr.type", "Type"))
add("rdrprog", u8("vartek.rdr.prog", "Program"))
add("rdrflags", u16("vartek.rdr.flags", "Flags", base.HEX))
add("rdrbyte", u8("vartek.rdr.value", "Value"))
add("cfgval", u16("vartek.cfg.value", "Value"))
add("ip", ProtoField.ipv4("vartek.ip", "IP address"))
add("port", u16("vartek.port", "Port"))
add("linknum", u8("vartek.link.num", "Link"))
add("linkval", u8("vartek.link.value", "Value"))
add("authnum", u8("vartek.auth.num", "Authorization slot"))
add("authlevel", u8("vartek.auth.level", "Level"))

-- Live traffic: requests and replies matched
add("response_in", ProtoField.framenum("vartek.response_in", "Response in", base.NONE, frametype.RESPONSE))
add("response_to", ProtoField.framenum("vartek.response_to", "Request in", base.NONE, frametype.REQUEST))
add("time", ProtoField.relative_time("vartek.time", "Response time"))

local list = {}
for _, v in pairs(f) do list[#list + 1] = v end
vartek.fields = list

local ef_badfcs = ProtoExpert.new("vartek.fcs.bad.expert", "Bad FCS", expert.group.CHECKSUM, expert.severity.ERROR)
local ef_verdict = ProtoExpert.new("vartek.verdict.expert", "Poller verdict", expert.group.RESPONSE_CODE,
    expert.severity.WARN)
vartek.experts = { ef_badfcs, ef_verdict }

-- FCS-16 of RFC 1662 (reflected 0x8408, preset 0xFFFF), good residue 0xF0B8.
local fcstab = {}
for i = 0, 255 do
    local v = i
    for _ = 1, 8 do
        if bitops.band(v, 1) ~= 0 then v = bitops.bxor(bitops.rshift(v, 1), 0x8408) else v = bitops.rshift(v, 1) end
    end
    fcstab[i] = v
end
local function fcs16(range)
    local crc = 0xFFFF
    for i = 0, range:len() - 1 do
        local b = range(i, 1):uint()
        crc = bitops.bxor(fcstab[bitops.band(bitops.bxor(crc, b), 0xFF)], bitops.rshift(crc, 8))
    end
    return crc
end

local function date_text(r)
    local d, m, y = r(0, 1):uint(), r(1, 1):uint(), r(2, 1):uint()
    if d == 0 and m == 0 and y == 0 then return "none (00 00 00)" end
    if d == 0xFF and m == 0xFF and y == 0xFF then return "none (FF FF FF)" end
    return string.format("%02d.%02d.%04d", d, m, 2000 + y)
end
local function datetime_text(r)
    return date_text(r(0, 3)) .. string.format(" %02d:%02d:%02d", r(3, 1):uint(), r(4, 1):uint(), r(5, 1):uint())
end

-- Record walkers: tree, range of the records, extra (first number)
local function cells(tree, r, first)
    local off, i = 0, 0
    while off < r:len() do
        local flags = r(off, 1):uint()
        local size = (bitops.band(flags, 1) ~= 0) and 18 or 1
        if off + size > r:len() then size = r:len() - off end
        local rec = r(off, size)
        local t = tree:add(f.record, rec)
        t:set_text(string.format("Cell %d%s", first + i, size == 1 and " (empty)" or ""))
        t:add(f.cell, rec, first + i):set_generated()
        t:add(f.cellflags, rec(0, 1))
        if size == 18 then
            t:add_le(f.card, rec(1, 4))
            t:add(f.activate, rec(5, 3), date_text(rec(5, 3)))
            t:add(f.deactivate, rec(8, 3), date_text(rec(8, 3)))
            t:add_le(f.pin, rec(11, 2))
            for k = 0, 3 do t:add(f.tz, rec(13 + k, 1)):append_text(" (reader " .. (k + 1) .. ")") end
            t:add(f.uselimit, rec(17, 1))
        end
        off = off + size
        i = i + 1
    end
end

local function fixed(size, label, body)
    return function(tree, r, first)
        local n = 0
        for off = 0, r:len() - size, size do
            local rec = r(off, size)
            local t = tree:add(f.record, rec)
            t:set_text(label .. " " .. (n + 1))
            body(t, rec, first, n)
            n = n + 1
        end
    end
end

local holidays = fixed(5, "Holiday", function(t, rec)
    t:add(f.hnum, rec(0, 1)); t:add(f.hflags, rec(1, 1)); t:add(f.hdate, rec(2, 3), date_text(rec(2, 3)))
end)
local timezones = fixed(25, "Time zone", function(t, rec)
    t:add(f.tznum, rec(0, 1))
    for k = 0, 3 do
        local g = rec(1 + 6 * k, 6)
        t:add(f.tzint, g, string.format("%02d:%02d-%02d:%02d weekdays %02X holidays %02X", g(0, 1):uint(),
            g(1, 1):uint(), g(2, 1):uint(), g(3, 1):uint(), g(4, 1):uint(), g(5, 1):uint()))
    end
end)
local readers = fixed(10, "Reader", function(t, rec)
    t:add(f.rdrnum, rec(0, 1)); t:add(f.rdrtype, rec(1, 1)); t:add(f.rdrprog, rec(2, 1))
    t:add_le(f.rdrflags, rec(3, 2))
    local names = { "HOTime", "LockerTime", "LockerDelay", "AreaEnter", "AreaExit" }
    for k = 1, 5 do t:add(f.rdrbyte, rec(4 + k, 1)):prepend_text(names[k] .. ": ") end
end)
local links = fixed(7, "Link", function(t, rec)
    t:add(f.linknum, rec(0, 1))
    local names = { "EvCode", "EvSource", "Action", "Object", "Data", "Filter" }
    for k = 1, 6 do t:add(f.linkval, rec(k, 1)):prepend_text(names[k] .. ": ") end
end)
local auths = fixed(12, "Authorization code", function(t, rec)
    t:add(f.authnum, rec(0, 1)); t:add(f.authlevel, rec(1, 1)); t:add(f.auth, rec(2, 10))
end)
local iplist = fixed(4, "IP", function(t, rec) t:add(f.ip, rec) end)
local events = fixed(12, "Event", function(t, rec, first, n)
    t:add(f.evsn, rec, (first + n) % 65536):set_generated()
    t:add(f.datetime, rec(0, 6), datetime_text(rec(0, 6)))
    t:add(f.evcode, rec(6, 1)); t:add(f.device_, rec(7, 1)); t:add_le(f.evdata, rec(8, 4))
end)

local function cfg(tree, r)
    if r:len() < 16 then return end
    local names = { "FacilityCode", "PinDigits", "DuressOffs", "ReaderPres", "InputPres", "InputTypes",
        "BroadcastRepeatCount", "FCFirst", "FCCount", "CNFirst", "CNCount", "TotalCards", "TotalEvents" }
    local sizes = { 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2 }
    local off = 0
    for k = 1, 13 do
        tree:add_le(f.cfgval, r(off, sizes[k])):prepend_text(names[k] .. ": ")
        off = off + sizes[k]
    end
end
local function net(tree, r)
    if r:len() < 12 then return end
    tree:add(f.ip, r(0, 4)):prepend_text("IPAddr: "); tree:add(f.ip, r(4, 4)):prepend_text("SubNet: ")
    tree:add_le(f.port, r(8, 2)); tree:add(f.data, r(10, 2))
    if r:len() >= 16 then tree:add(f.ip, r(12, 4)):prepend_text("Gateway: ") end
end

-- Own bytes of each request after the authorization block.
local function request_fields(code, tree, r, info)
    local n = r:len()
    local function need(k) return n >= k end
    if code == 1 and need(3) then
        tree:add_le(f.startsn, r(0, 2)); tree:add(f.count, r(2, 1))
        info[#info + 1] = "from " .. r(0, 2):le_uint()
    elseif code == 2 and need(6) then
        tree:add_le(f.card, r(0, 4)); tree:add(f.reader, r(4, 1)); tree:add(f.acccode, r(5, 1))
        info[#info + 1] = "card " .. r(0, 4):le_uint()
    elseif code == 3 and need(4) then
        for k = 0, 3 do tree:add(f.input, r(k, 1)) end
    elseif code == 4 and need(3) then
        tree:add(f.relay, r(0, 1)); tree:add(f.relaycmd, r(1, 1)); tree:add(f.pulse, r(2, 1))
    elseif code == 5 and need(4) then
        for k = 0, 3 do tree:add(f.mode, r(k, 1)) end
    elseif code == 6 and need(3) then
        tree:add_le(f.cellnum, r(0, 2)); tree:add(f.count, r(2, 1))
        info[#info + 1] = string.format("cell %d count %d", r(0, 2):le_uint(), r(2, 1):uint())
    elseif code == 7 and need(2) then
        tree:add_le(f.cellnum, r(0, 2))
        info[#info + 1] = "cell " .. r(0, 2):le_uint()
        if n > 2 then cells(tree, r(2), r(0, 2):le_uint()) end
    elseif code == 9 and need(6) then
        tree:add(f.datetime, r(0, 6), datetime_text(r(0, 6)))
    elseif (code == 10 or code == 12 or code == 14 or code == 20 or code == 26) and need(1) then
        tree:add(f.index, r(0, 1))
        info[#info + 1] = "index " .. r(0, 1):uint()
    elseif code == 30 and need(1) then
        tree:add(f.restart, r(0, 1))
    elseif code == 11 and need(5) then holidays(tree, r)
    elseif code == 13 and need(25) then timezones(tree, r)
    elseif code == 15 and need(10) then readers(tree, r)
    elseif code == 17 then cfg(tree, r)
    elseif code == 19 then net(tree, r)
    elseif code == 21 and need(7) then links(tree, r)
    elseif code == 22 and need(6) then
        tree:add_le(f.memaddr, r(0, 4)); tree:add_le(f.memsize, r(4, 2))
    elseif code == 23 and need(4) then
        tree:add_le(f.memaddr, r(0, 4))
        if n > 4 then tree:add(f.membytes, r(4)) end
    elseif code == 24 and need(2) then
        tree:add_le(f.cellnum, r(0, 2))
    elseif code == 25 and need(3) then
        tree:add_le(f.cellnum, r(0, 2)); tree:add(f.area, r(2, 1))
    elseif code == 27 and need(12) then auths(tree, r)
    elseif code == 29 and need(4) then iplist(tree, r)
    elseif n > 0 then tree:add(f.data, r)
    end
end

local function reply_fields(code, tree, r, info)
    local n = r:len()
    if code == 1 and n >= 12 then
        tree:add(f.csw, r(0, 1)); tree:add_le(f.iostat, r(1, 2)); tree:add(f.iostatex, r(3, 1))
        for k = 0, 3 do tree:add(f.mode, r(4 + k, 1)) end
        tree:add_le(f.firstev, r(8, 2)); tree:add_le(f.lastev, r(10, 2))
    elseif code == 2 and n >= 2 then
        tree:add_le(f.startsn, r(0, 2))
        info[#info + 1] = string.format("%d events from %d", math.floor((n - 2) / 12), r(0, 2):le_uint())
        if n > 2 then events(tree, r(2), r(0, 2):le_uint()) end
    elseif code == 3 and n >= 6 then
        tree:add_le(f.card, r(0, 4)); tree:add(f.reader, r(4, 1)); tree:add(f.evcode, r(5, 1))
        info[#info + 1] = string.format("card %d reader %d", r(0, 4):le_uint(), r(4, 1):uint())
    elseif code == 4 and n >= 2 then
        tree:add_le(f.cellnum, r(0, 2))
        info[#info + 1] = "cell " .. r(0, 2):le_uint()
        if n > 2 then cells(tree, r(2), r(0, 2):le_uint()) end
    elseif code == 5 and n >= 6 then
        tree:add(f.datetime, r(0, 6), datetime_text(r(0, 6)))
    elseif code == 6 and n >= 5 then holidays(tree, r)
    elseif code == 7 and n >= 25 then timezones(tree, r)
    elseif code == 8 and n >= 10 then readers(tree, r)
    elseif code == 9 then cfg(tree, r)
    elseif code == 10 and n >= 7 then links(tree, r)
    elseif code == 11 and n >= 4 then
        tree:add_le(f.memaddr, r(0, 4))
        if n > 4 then tree:add(f.membytes, r(4)) end
    elseif code == 12 and n >= 12 then auths(tree, r)
    elseif code == 13 and n >= 4 then iplist(tree, r)
    elseif code == 14 and n >= 3 then
        tree:add_le(f.cellnum, r(0, 2)); tree:add(f.area, r(2, 1))
    elseif code == 15 and n >= 1 then
        tree:add(f.error, r(0, 1))
        info[#info + 1] = errors[r(0, 1):uint()] or ("error " .. r(0, 1):uint())
    elseif code == 16 then net(tree, r)
    elseif code == 17 and n >= 2 then
        tree:add_le(f.version_, r(0, 2))
    elseif n > 0 then tree:add(f.data, r)
    end
end

local frame_fields
local dissect_datagram

function vartek.dissector(tvb, pinfo, root)
    -- A datagram starts with a frame's start marker, a capture record with
    -- its version (1).
    local first = tvb:len() > 0 and tvb(0, 1):uint() or 0
    if first == 0xF1 or first == 0xF2 then return dissect_datagram(tvb, pinfo, root, false) end
    if tvb:len() < 11 then return 0 end
    pinfo.cols.protocol = "VARTEK"
    local tree = root:add(vartek, tvb())
    local hdr = tree:add(vartek, tvb(0, 11 + tvb(10, 1):uint()))
    hdr:set_text("Capture record")
    local dir = tvb(1, 1):uint()
    local kind = tvb(2, 1):uint()
    local verdict = tvb(3, 1):uint()
    local flags = tvb(4, 1):uint()
    local masked = bitops.band(flags, 1) ~= 0
    hdr:add(f.version, tvb(0, 1)); hdr:add(f.direction, tvb(1, 1)); hdr:add(f.kind, tvb(2, 1))
    local vitem = hdr:add(f.verdict, tvb(3, 1))
    local fl = hdr:add(f.flags, tvb(4, 1))
    fl:add(f.masked, tvb(4, 1)); fl:add(f.fcsgood, tvb(4, 1)); fl:add(f.side, tvb(4, 1))
    hdr:add(f.busaddr, tvb(5, 1))
    hdr:add_le(f.wirelen, tvb(6, 2)); hdr:add_le(f.framelen, tvb(8, 2))
    local wlen, flen, clen = tvb(6, 2):le_uint(), tvb(8, 2):le_uint(), tvb(10, 1):uint()
    local chan = ""
    if kind == 2 and clen >= 12 then
        local c = tvb(11, 12)
        hdr:add(f.hostip, c(0, 4)); hdr:add_le(f.hostport, c(4, 2))
        hdr:add(f.ctlip, c(6, 4)); hdr:add_le(f.ctlport, c(10, 2))
        chan = string.format("%s:%d", tostring(c(6, 4):ipv4()), c(10, 2):le_uint())
        pinfo.cols.src = tostring(dir == 0 and c(0, 4):ipv4() or c(6, 4):ipv4())
        pinfo.cols.dst = tostring(dir == 0 and c(6, 4):ipv4() or c(0, 4):ipv4())
    elseif clen > 0 then
        hdr:add(f.device, tvb(11, clen))
        chan = tvb(11, clen):string()
        pinfo.cols.src = dir == 0 and "host" or chan
        pinfo.cols.dst = dir == 0 and chan or "host"
    end
    local pos = 11 + clen
    if wlen > 0 then tree:add(f.wire, tvb(pos, wlen)) end
    pos = pos + wlen

    local info = {}
    local vname = verdicts[verdict] or tostring(verdict)
    if verdict ~= 0 and verdict ~= 1 and verdict ~= 8 then
        vitem:add_proto_expert_info(ef_verdict, "Verdict: " .. vname)
    end
    if flen == 0 then
        pinfo.cols.info = string.format("%s [%s]", dir == 0 and "request" or "reply", vname)
        return tvb:len()
    end
    local name = frame_fields(tvb(pos, flen), tree, masked, flags, info)
    local text = string.format("%s %s addr %d", dir == 0 and "->" or "<-", name, tvb(5, 1):uint())
    if #info > 0 then text = text .. " " .. table.concat(info, " ") end
    -- A bad FCS is already said by the frame's own check.
    if verdict ~= 0 and verdict ~= 1 and verdict ~= 8 and verdict ~= 2 then text = text .. " [" .. vname .. "]" end
    if chan ~= "" then text = text .. " (" .. chan .. ")" end
    pinfo.cols.info = text
    return tvb:len()
end

-- Decodes the unstuffed frame fr into tree; returns the command's or reply's name.
function frame_fields(fr, tree, masked, flags, info)
    local flen = fr:len()
    local ft = tree:add(vartek, fr)
    ft:set_text("Frame")
    ft:add(f.start, fr(0, 1))
    local name = "?"
    if flen >= 5 then
        ft:add(f.addr, fr(1, 1)); ft:add_le(f.len, fr(2, 2))
        local code = fr(4, 1):uint()
        local dlen = fr(2, 2):le_uint()
        local isreq = fr(0, 1):uint() == 0xF1
        if isreq then
            ft:add(f.cmd, fr(4, 1)); name = commands[code] or ("command " .. code)
        else
            ft:add(f.reply, fr(4, 1)); name = replies[code] or ("reply " .. code)
        end
        local dend = math.min(5 + dlen, flen)
        if isreq then
            if dend >= 15 then ft:add(f.auth, fr(5, 10)):append_text(masked and " (masked)" or "") end
            if dend > 15 then request_fields(code, ft, fr(15, dend - 15), info) end
        elseif dend > 5 then
            reply_fields(code, ft, fr(5, dend - 5), info)
        end
        if flen >= 7 + dlen then
            local fcsr = fr(5 + dlen, 2)
            local item = ft:add_le(f.fcs, fcsr)
            local good
            if masked then
                good = bitops.band(flags, 2) ~= 0
                ft:add(f.fcsstatus, fcsr, good and "good (as captured)" or "bad (as captured)")
            else
                good = fcs16(fr(0, 7 + dlen)) == 0xF0B8
                ft:add(f.fcsstatus, fcsr, good and "good" or "bad")
            end
            ft:add(f.fcsbad, fcsr, not good):set_generated()
            if not good then
                item:add_proto_expert_info(ef_badfcs)
                info[#info + 1] = "[bad FCS]"
            end
        end
    end
    return name
end

-- Live traffic. A datagram holds one frame in its packed form: the start
-- marker, then every F1, F2 and F3 as F3 and its complement.

-- The unstuffed bytes of a datagram, and whether its stuffing is sound (no
-- start marker after the first byte, every escape followed by a complement).
local function unstuff(tvb)
    local n = tvb:len()
    local out = ByteArray.new()
    out:set_size(n)
    local k, sound, escape = 0, true, false
    for i = 0, n - 1 do
        local b = tvb(i, 1):uint()
        if i == 0 then
            out:set_index(k, b); k = k + 1
        elseif escape then
            local v = bitops.band(bitops.bnot(b), 0xFF)
            if v ~= 0xF1 and v ~= 0xF2 and v ~= 0xF3 then sound = false end
            out:set_index(k, v); k = k + 1
            escape = false
        elseif b == 0xF3 then
            escape = true
        else
            if b == 0xF1 or b == 0xF2 then sound = false end
            out:set_index(k, b); k = k + 1
        end
    end
    if escape then sound = false end
    out:set_size(k)
    return out, sound
end

-- Whether the unstuffed bytes are exactly one intact frame.
local function whole_frame(ba)
    local n = ba:len()
    if n < 7 then return false end
    local dlen = ba:get_index(2) + 256 * ba:get_index(3)
    if n ~= 7 + dlen then return false end
    local crc = 0xFFFF
    for i = 0, n - 1 do
        crc = bitops.bxor(fcstab[bitops.band(bitops.bxor(crc, ba:get_index(i)), 0xFF)], bitops.rshift(crc, 8))
    end
    return crc == 0xF0B8
end

-- Requests and replies are matched per host and controller endpoint and bus
-- address (the frames carry no sequence number): a reply answers the last
-- unanswered request to that address, or a search request (address 255).
-- Computed on the first pass, kept by frame number for the later ones.
local pending = {}   -- endpoint pair and address -> request {number, time in seconds}
local links = {}     -- frame number -> {request = n, reply = n, time = seconds}

function vartek.init()
    pending = {}
    links = {}
end

local function endpoints(host, hport, ctl, cport)
    return tostring(host) .. ":" .. hport .. ">" .. tostring(ctl) .. ":" .. cport
end

local function match(pinfo, isreq, addr)
    if pinfo.visited then return links[pinfo.number] end
    local now = pinfo.abs_ts
    if isreq then
        local key = endpoints(pinfo.src, pinfo.src_port, pinfo.dst, pinfo.dst_port)
        pending[key .. "/" .. addr] = { number = pinfo.number, time = now }
        return nil
    end
    local key = endpoints(pinfo.dst, pinfo.dst_port, pinfo.src, pinfo.src_port)
    for _, a in ipairs({ addr, 255 }) do
        local req = pending[key .. "/" .. a]
        if req and req.number < pinfo.number then
            pending[key .. "/" .. a] = nil
            local link = { request = req.number, reply = pinfo.number, time = now - req.time }
            links[req.number] = link
            links[pinfo.number] = link
            return link
        end
    end
    return nil
end

dissect_datagram = function(tvb, pinfo, root, strict)
    local ba, sound = unstuff(tvb)
    local intact = sound and whole_frame(ba)
    if strict and not intact then return 0 end
    if ba:len() < 5 then return 0 end
    pinfo.cols.protocol = "VARTEK"
    local ftvb = ba:tvb("Unstuffed frame")
    local tree = root:add(vartek, tvb())
    tree:add(f.wire, tvb())
    local info = {}
    local name = frame_fields(ftvb(), tree, false, 0, info)
    local isreq = ba:get_index(0) == 0xF1
    local addr = ba:get_index(1)
    local text = string.format("%s %s addr %d", isreq and "->" or "<-", name, addr)
    if #info > 0 then text = text .. " " .. table.concat(info, " ") end
    local link = intact and match(pinfo, isreq, addr) or nil
    if link then
        if isreq and link.request == pinfo.number then
            tree:add(f.response_in, link.reply):set_generated()
        elseif not isreq and link.reply == pinfo.number then
            tree:add(f.response_to, link.request):set_generated()
            -- pinfo.abs_ts is in seconds; the field takes an NSTime.
            local secs = math.floor(link.time)
            local nsecs = math.floor((link.time - secs) * 1e9 + 0.5)
            tree:add(f.time, NSTime.new(secs, nsecs)):set_generated()
            text = text .. string.format(" (%.3f ms)", link.time * 1000)
        end
    elseif isreq == false and intact then
        text = text .. " [no request]"
    end
    pinfo.cols.info = text
    return tvb:len()
end

local function heuristic(tvb, pinfo, root)
    if tvb:len() < 7 then return false end
    local first = tvb(0, 1):uint()
    if first ~= 0xF1 and first ~= 0xF2 then return false end
    return dissect_datagram(tvb, pinfo, root, true) > 0
end

local encaps = wtap_encaps or wtap
DissectorTable.get("wtap_encap"):add(encaps.USER0, vartek)
DissectorTable.get("udp.port"):add(2048, vartek)
vartek:register_heuristic("udp", heuristic)
