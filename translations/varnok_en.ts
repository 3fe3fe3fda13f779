<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>FleetWindow</name>
    <message numerus="yes">
        <source>%n routers — varnok-view</source>
        <translation>
            <numerusform>%n router — varnok-view</numerusform>
            <numerusform>%n routers — varnok-view</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Outcome</name>
    <message numerus="yes">
        <source>%n lines added to Kelmora.txt</source>
        <translation>
            <numerusform>%n line added to Kelmora.txt</numerusform>
            <numerusform>%n lines added to Kelmora.txt</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TimelineWidget</name>
    <message numerus="yes">
        <source>%n days %1</source>
        <translation>
            <numerusform>%n day %1</numerusform>
            <numerusform>%n days %1</numerusform>
        </translation>
    </message>
</context>
</TS>
