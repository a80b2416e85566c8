create table j (k varchar2(10), v varchar2(10));
insert into j values ('a', cast(X'938C8B9E' as text));
create table out (v text);
