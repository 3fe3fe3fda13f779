<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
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
</TS>
